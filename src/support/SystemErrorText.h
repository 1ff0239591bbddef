#pragma once

#include <QString>

namespace zz {

// The cause of a failed system call, in German and in lower case, to stand after a file's name
// ("…: kein Speicherplatz mehr"): the system's own texts follow the locale, and scheduled batch
// runs have none. `errnoValue` is the errno the call left; an unknown one is named by its number.
QString SystemErrorText(int errnoValue);

} // namespace zz
