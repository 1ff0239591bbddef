#pragma once

// Reads a workbook through the spreadsheet application (LibreOffice, headless), which converts
// it to .xlsx in a private folder; the result is read with XlsxCellSource.
#include "import/xlsx/AutomationCellSource.h"
