/*
 * Builds German messages for libzip failures. The three public overloads obtain a zip_error_t from
 * a bare code, an archive or an open entry, and Text() then joins the main message with the
 * underlying cause. Codes without a text of their own appear with their number, so a message is
 * never empty for lack of a match.
 */
#include "import/xlsx/ZipErrorText.h"

#include "support/SystemErrorText.h"
#include "support/ZipErrorTable.h"

#include <zip.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The table's codes are libzip's.
static_assert(ZipErrorRowsAre({ZIP_ER_OK,          ZIP_ER_MULTIDISK, ZIP_ER_RENAME,   ZIP_ER_CLOSE,
                               ZIP_ER_SEEK,        ZIP_ER_READ,      ZIP_ER_WRITE,    ZIP_ER_CRC,
                               ZIP_ER_ZIPCLOSED,   ZIP_ER_NOENT,     ZIP_ER_EXISTS,   ZIP_ER_OPEN,
                               ZIP_ER_TMPOPEN,     ZIP_ER_ZLIB,      ZIP_ER_MEMORY,   ZIP_ER_CHANGED,
                               ZIP_ER_COMPNOTSUPP, ZIP_ER_EOF,       ZIP_ER_INVAL,    ZIP_ER_NOZIP,
                               ZIP_ER_INTERNAL,    ZIP_ER_INCONS,    ZIP_ER_REMOVE,   ZIP_ER_DELETED,
                               ZIP_ER_ENCRNOTSUPP, ZIP_ER_RDONLY,    ZIP_ER_NOPASSWD, ZIP_ER_WRONGPASSWD,
                               ZIP_ER_OPNOTSUPP,   ZIP_ER_INUSE,     ZIP_ER_TELL,     ZIP_ER_COMPRESSED_DATA,
                               ZIP_ER_CANCELLED}));

QString ZipCodeText(int code)
{
    if (const ZipErrorRow* row = FindZipError(code))
        return QString::fromUtf8(row->german);
    return u"unbekannter Fehler der ZIP-Bibliothek (%1)"_s.arg(code);
}

QString ZlibCodeText(int code)
{
    switch (code) {
    case Z_DATA_ERROR:
        return u"die gepackten Daten sind beschädigt"_s;
    case Z_MEM_ERROR:
        return u"kein Arbeitsspeicher mehr"_s;
    case Z_BUF_ERROR:
        return u"die gepackten Daten sind unvollständig"_s;
    case Z_STREAM_ERROR:
        return u"ungültiger Zustand des Entpackers"_s;
    case Z_VERSION_ERROR:
        return u"unpassende zlib-Version"_s;
    default:
        return u"zlib-Fehler %1"_s.arg(code);
    }
}

// The failure as libzip words it, "<what failed>: <the cause below>", in German.
QString Text(const zip_error_t& error)
{
    const QString text = ZipCodeText(zip_error_code_zip(&error));
    const int system = zip_error_code_system(&error);
    // The type tells how to read the second number: as a system error or as a zlib code. Zero
    // means no cause was kept, so the colon is left out. With Z_DATA_ERROR the message ends in ":
    // die gepackten Daten sind beschädigt".
    switch (zip_error_system_type(&error)) {
    case ZIP_ET_SYS:
        return system == 0 ? text : text + u": "_s + SystemErrorText(system);
    case ZIP_ET_ZLIB:
        return system == 0 ? text : text + u": "_s + ZlibCodeText(system);
    default:
        return text;
    }
}

} // namespace

QString ZipErrorText(int code)
{
    zip_error_t error;
    // For codes with a system cause, libzip takes the current errno here, so call this right after
    // the failing call, before anything else changes errno.
    zip_error_init_with_code(&error, code);
    const QString text = Text(error);
    // Releases what libzip may have allocated inside the error; the text has been built by then.
    zip_error_fini(&error);
    return text;
}

QString ZipErrorText(zip* archive)
{
    // The error belongs to the archive, so it is not released here. Ask before the archive is
    // closed or discarded.
    return Text(*zip_get_error(archive));
}

QString ZipErrorText(zip_file* file)
{
    // An entry keeps its own error, separate from the archive's, and it must be read before
    // zip_fclose.
    return Text(*zip_file_get_error(file));
}

} // namespace zz
