#include "import/xlsx/XlsxCellSource.h"
