#include "import/xlsx/ZipErrorText.h"

#include "support/SystemErrorText.h"

#include <zip.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// libzip's failures, in German; the order of its codes.
QString ZipCodeText(int code)
{
    switch (code) {
    case ZIP_ER_OK:
        return u"kein Fehler"_s;
    case ZIP_ER_MULTIDISK:
        return u"ZIP-Archive über mehrere Datenträger werden nicht unterstützt"_s;
    case ZIP_ER_RENAME:
        return u"die temporäre Datei konnte nicht umbenannt werden"_s;
    case ZIP_ER_CLOSE:
        return u"das ZIP-Archiv konnte nicht abgeschlossen werden"_s;
    case ZIP_ER_SEEK:
        return u"Fehler beim Positionieren"_s;
    case ZIP_ER_READ:
        return u"Lesefehler"_s;
    case ZIP_ER_WRITE:
        return u"Schreibfehler"_s;
    case ZIP_ER_CRC:
        return u"die Prüfsumme stimmt nicht (CRC-Fehler)"_s;
    case ZIP_ER_ZIPCLOSED:
        return u"das ZIP-Archiv wurde schon geschlossen"_s;
    case ZIP_ER_NOENT:
        return u"der Eintrag existiert nicht"_s;
    case ZIP_ER_EXISTS:
        return u"der Eintrag gibt es schon"_s;
    case ZIP_ER_OPEN:
        return u"die Datei kann nicht geöffnet werden"_s;
    case ZIP_ER_TMPOPEN:
        return u"die temporäre Datei kann nicht angelegt werden"_s;
    case ZIP_ER_ZLIB:
        return u"Fehler beim Entpacken (zlib)"_s;
    case ZIP_ER_MEMORY:
        return u"kein Arbeitsspeicher mehr"_s;
    case ZIP_ER_CHANGED:
        return u"der Eintrag wurde geändert"_s;
    case ZIP_ER_COMPNOTSUPP:
        return u"das Packverfahren wird nicht unterstützt"_s;
    case ZIP_ER_EOF:
        return u"die Datei endet zu früh"_s;
    case ZIP_ER_INVAL:
        return u"ungültiges Argument"_s;
    case ZIP_ER_NOZIP:
        return u"die Datei ist kein ZIP-Archiv"_s;
    case ZIP_ER_INTERNAL:
        return u"interner Fehler der ZIP-Bibliothek"_s;
    case ZIP_ER_INCONS:
        return u"das ZIP-Archiv ist in sich widersprüchlich (beschädigt)"_s;
    case ZIP_ER_REMOVE:
        return u"die Datei kann nicht gelöscht werden"_s;
    case ZIP_ER_DELETED:
        return u"der Eintrag wurde gelöscht"_s;
    case ZIP_ER_ENCRNOTSUPP:
        return u"das Verschlüsselungsverfahren wird nicht unterstützt"_s;
    case ZIP_ER_RDONLY:
        return u"das ZIP-Archiv ist schreibgeschützt"_s;
    case ZIP_ER_NOPASSWD:
        return u"das ZIP-Archiv ist verschlüsselt, und es wurde kein Kennwort angegeben"_s;
    case ZIP_ER_WRONGPASSWD:
        return u"falsches Kennwort"_s;
    case ZIP_ER_OPNOTSUPP:
        return u"die Operation wird nicht unterstützt"_s;
    case ZIP_ER_INUSE:
        return u"die Ressource ist noch in Gebrauch"_s;
    case ZIP_ER_TELL:
        return u"die Position kann nicht ermittelt werden"_s;
    case ZIP_ER_COMPRESSED_DATA:
        return u"die gepackten Daten sind ungültig"_s;
    case ZIP_ER_CANCELLED:
        return u"die Operation wurde abgebrochen"_s;
    default:
        return u"unbekannter Fehler der ZIP-Bibliothek (%1)"_s.arg(code);
    }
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
    zip_error_init_with_code(&error, code);
    const QString text = Text(error);
    zip_error_fini(&error);
    return text;
}

QString ZipErrorText(zip* archive)
{
    return Text(*zip_get_error(archive));
}

QString ZipErrorText(zip_file* file)
{
    return Text(*zip_file_get_error(file));
}

} // namespace zz
