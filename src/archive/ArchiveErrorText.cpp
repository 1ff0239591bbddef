/*
 * Turns a libzip failure into a German cause: the overloads for an archive and an error object
 * reduce it to two numbers, and the table row for the libzip code picks the wording.
 */
#include "archive/ArchiveErrorText.h"

#include "support/SystemErrorText.h"
#include "support/ZipErrorTable.h"

#include <cerrno>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace zz {

QString ArchiveErrorText(int zipErrorCode, int systemErrno)
{
    const ZipErrorRow* row = FindZipError(zipErrorCode);
    // A code without a row is treated like ZipArchiveCause::Code and shown by its number.
    switch (row != nullptr ? row->archive : ZipArchiveCause::Code) {
    case ZipArchiveCause::Damaged:
        return u"das vorhandene Archiv ist beschädigt"_s;
    case ZipArchiveCause::System:
        // The row's own errno wins, then the caller's; EIO stands in when both are 0.
        return SystemErrorText(row->systemErrno != 0 ? row->systemErrno
                               : systemErrno != 0    ? systemErrno
                                                     : EIO);
    case ZipArchiveCause::Code:
        break;
    }
    return u"Fehler im Archiv (%1)"_s.arg(zipErrorCode);
}

QString ArchiveErrorText(const zip_error* error)
{
    auto* e = const_cast<zip_error_t*>(error);
    // Only for ZIP_ET_SYS is the second number an errno.
    return ArchiveErrorText(zip_error_code_zip(e),
                            zip_error_system_type(e) == ZIP_ET_SYS ? zip_error_code_system(e) : 0);
}

QString ArchiveErrorText(zip* archive)
{
    return ArchiveErrorText(zip_get_error(archive));
}

} // namespace zz
