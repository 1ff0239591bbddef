#pragma once

#include "import/xlsx/SharedStringTable.h"
#include "import/xlsx/XlsxSheetParser.h"

#include <optional>
#include <QString>
#include <string>
#include <vector>

namespace zz {

// What the text of a cell depends on beyond the cell itself.
struct CellContext {
    const SharedStringTable* strings = nullptr;
    const std::vector<bool>* dateStyles = nullptr;
    bool date1904 = false;
};

// The text of a cell as a cell source gives it: text as stored; a number in the general format
// with the locale's decimal separator; a number with a date format, or an ISO date, as the
// locale's short date with four-digit year and the time when there is one; a boolean as
// "True" / "False"; an error value as the empty text. Throws XlsxFailure for a damaged cell
// (a shared-string index out of range, a number that is none).
QString CellText(const SheetCell& cell, const CellContext& context);
// The same text appended to `out` as UTF-16 code units; shared strings and plain numbers go
// there without a QString in between. On a throw `out` is as it was.
void AppendCellText(const SheetCell& cell, const CellContext& context, std::u16string& out);

// A date serial number of the workbook's date system as text; std::nullopt outside the years
// 1900 (1904) to 9999.
std::optional<QString> FormatSerialDate(double serial, bool date1904);

// The general number format of a plain decimal text without going through a binary number, or
// std::nullopt when the text needs the full conversion (more than 15 significant digits, an
// exponent, a magnitude that needs one).
std::optional<QString> FormatPlainDecimal(std::string_view text);

// "A1" for column 0, row 0.
QString CellReference(int column, int row);

} // namespace zz
