#include "import/CellCleaning.h"
