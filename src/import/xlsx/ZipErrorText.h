#pragma once

#include <QString>

struct zip;
struct zip_file;

namespace zz {

// libzip's failure in German, lower case, with the system's or zlib's cause after a colon where
// libzip keeps one ("Lesefehler: keine Berechtigung"): for the error code of a call that returns
// one (zip_open), for the last failure on an archive, for the last failure on an entry being
// read. The workbook reader reports them; the texts are the rows of support/ZipErrorTable.h,
// which the file set's archive (archive/ArchiveErrorText) words its own way. The expat parser's
// texts are in ExpatErrorText.h.
QString ZipErrorText(int code);
QString ZipErrorText(zip* archive);
QString ZipErrorText(zip_file* file);

} // namespace zz
