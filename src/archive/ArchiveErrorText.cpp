#include "archive/ArchiveErrorText.h"

#include "support/SystemErrorText.h"

#include <cerrno>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace zz {

QString ArchiveErrorText(int zipErrorCode, int systemErrno)
{
    switch (zipErrorCode) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_MULTIDISK:
        return u"das vorhandene Archiv ist beschädigt"_s;
    case ZIP_ER_EXISTS:
        return SystemErrorText(EEXIST);
    case ZIP_ER_NOENT:
        return SystemErrorText(ENOENT);
    case ZIP_ER_MEMORY:
        return SystemErrorText(ENOMEM);
    case ZIP_ER_RDONLY:
        return SystemErrorText(EROFS);
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_WRITE:
    case ZIP_ER_SEEK:
    case ZIP_ER_CLOSE:
    case ZIP_ER_RENAME:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_REMOVE:
        return SystemErrorText(systemErrno != 0 ? systemErrno : EIO);
    default:
        return u"Fehler im Archiv (%1)"_s.arg(zipErrorCode);
    }
}

QString ArchiveErrorText(const zip_error* error)
{
    auto* e = const_cast<zip_error_t*>(error);
    return ArchiveErrorText(zip_error_code_zip(e),
                            zip_error_system_type(e) == ZIP_ET_SYS ? zip_error_code_system(e) : 0);
}

QString ArchiveErrorText(zip* archive)
{
    return ArchiveErrorText(zip_get_error(archive));
}

} // namespace zz
