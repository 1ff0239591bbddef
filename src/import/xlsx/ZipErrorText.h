#pragma once

#include <QString>

struct zip;
struct zip_file;

namespace zz {

// libzip's text of a failure, in the locale's encoding as libzip gives it: for the error code of
// a call that returns one (zip_open), for the last failure on an archive, for the last failure
// on an entry being read. The workbook reader and the archive writer both report them.
QString ZipErrorText(int code);
QString ZipErrorText(zip* archive);
QString ZipErrorText(zip_file* file);

} // namespace zz
