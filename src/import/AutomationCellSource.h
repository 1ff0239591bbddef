#pragma once

#include "import/CellSource.h"

namespace zz {

// Reads a workbook through the spreadsheet application (LibreOffice, headless), which converts
// it to .xlsx in a private folder; the result is read with XlsxCellSource.
class AutomationCellSource;

} // namespace zz
