#pragma once

#include "import/xlsx/XlsxXml.h"

#include <string_view>
#include <vector>

namespace zz {

// Whether a number format shows a date or a time: the built-in ones by number, the workbook's own
// by the date and time letters of the format code outside quotes, escapes and brackets.
bool IsDateFormat(int id, std::string_view code);

// For every cell format of the styles part (by its index, as cells name it in `s`): whether its
// number format is a date or time format.
std::vector<bool> ParseDateStyles(std::string_view xml, const QString& partName, int maxDepth);

} // namespace zz
