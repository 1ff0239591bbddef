#pragma once

#include <QString>

namespace zz {

// The cause of a failed system call in German, lower case, as it follows a colon in a message
// ("kein Speicherplatz mehr"). Values without a text of their own get a general text with the
// number, so no English reaches the user.
QString SystemErrorText(int errnoValue);

} // namespace zz
