#pragma once

#include "import/xlsx/XlsxArchive.h"

#include <QString>
#include <string>

namespace zz {

// Where the parts of the sheet to read are, found through the package and workbook
// relationships (never by assuming part names).
struct WorkbookParts {
    std::string sheetPart;
    QString sheetName;
    std::string sharedStringsPart; // empty when the workbook has none
    std::string stylesPart;        // empty when the workbook has none
    bool date1904 = false;
};

// The active worksheet (activeTab of the first workbook view); when there is none or it names no
// worksheet, the first visible worksheet, and the first worksheet when all are hidden. Throws XlsxFailure
// when a needed part is missing or malformed.
WorkbookParts LocateWorkbookParts(const XlsxArchive& archive, int maxDepth);

// A relationship target resolved against the folder of its source part ("xl/"), as a part name.
std::string ResolvePartName(const std::string& sourceFolder, const std::string& target);

} // namespace zz
