#pragma once

#include <QString>

namespace zz {

// The device Windows reads and writes in place of a file whose name (the last part of `path`)
// is one of its reserved names, CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9 (also with
// the superscript digits ¹²³), CONIN$ and CONOUT$, in any case and also with an extension or
// blanks after it ("nul.txt", "Con .ini"): the name in upper case, else empty. A plain name on
// other systems; the caller asks where it runs on Windows.
QString WindowsDeviceName(const QString& path);

} // namespace zz
