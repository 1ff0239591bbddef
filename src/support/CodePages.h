#pragma once

#include <optional>
#include <QString>

namespace zz {

// Text in one of the older code pages that Windows names by number (a workbook of Excel 5 to 95
// names the one of its texts): the DOS code pages (437, 720, 737, 775, 850, 852, 855, 857, 858,
// 860 to 866, 869), the Windows ones (874, 1250 to 1258), the Mac ones (10000 and 32768 Mac Roman,
// 10006, 10007, 10029, 10079, 10081), and the East Asian double-byte ones (932, 936, 949, 950).
// The single-byte code pages are our own tables, Windows' mappings: ASCII below 0x80, control
// characters included; a byte that a code page leaves undefined gives U+FFFD, or the C1 control
// of its value where Windows gives that. The double-byte ones go through the system's
// converter. The same bytes give the same text on every system.

// The text of `size` bytes in the code page; nothing for a code page not named above.
std::optional<QString> FromCodePage(const char* data, qsizetype size, int codePage);

} // namespace zz
