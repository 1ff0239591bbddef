#pragma once

#include <QString>

struct zip;
struct zip_error;

namespace zz {

// libzip's failure in German, lower case, as it follows a colon in a message: a damaged archive
// reads "das vorhandene Archiv ist beschädigt", a failure of the system gives the system's cause.
// How each of libzip's codes is named is a column of support/ZipErrorTable.h.
QString ArchiveErrorText(int zipErrorCode, int systemErrno = 0);
QString ArchiveErrorText(const zip_error* error);
QString ArchiveErrorText(zip* archive);

} // namespace zz
