#include "import/Material.h"
