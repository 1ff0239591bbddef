/*
 * Picks the cell source by the reader mode alone; each call makes a new one the caller owns.
 */
#include "import/SpreadsheetReader.h"
#include "import/xlsx/AutomationCellSource.h"
#include "import/xlsx/XlsxCellSource.h"

namespace zz {

std::unique_ptr<CellSource> MakeCellSource(bool internal)
{
    if (internal)
        return std::make_unique<XlsxCellSource>();
    return std::make_unique<AutomationCellSource>();
}

} // namespace zz
