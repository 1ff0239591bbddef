#pragma once

#include <QString>

namespace zz {

// The cause of a failed system call, in German and in lower case, to stand after a file's name
// ("…: kein Speicherplatz mehr"): the system's own texts follow the locale, and scheduled batch
// runs have none. `errnoValue` is the errno the call left, or on Windows a code of the system's
// own as WindowsError(code); an unknown one is named by its number.
QString SystemErrorText(int errnoValue);

// Windows reports its failures by codes of its own (GetLastError); this carries one where an
// errno value is expected (the calls of support/Platform.h give them so), apart from every errno
// value. The codes of Windows' own calls fit in 16 bits.
inline constexpr int WindowsErrorMark = 0x20000000;
constexpr int WindowsError(unsigned long code)
{
    return WindowsErrorMark | static_cast<int>(code & 0xFFFFu);
}

// The German cause of the Windows code `code` (GetLastError, std::system_category on Windows);
// an unknown one is named by its number. Elsewhere always the number.
QString WindowsErrorText(unsigned long code);

} // namespace zz
