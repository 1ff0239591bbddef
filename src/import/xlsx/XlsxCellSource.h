#pragma once

#include "import/CellSource.h"

namespace zz {

// Our own streaming reader of .xlsx and .xlsm workbooks (the active worksheet).
class XlsxCellSource;

} // namespace zz
