#include "support/SystemErrorText.h"

#include <cerrno>

using namespace Qt::StringLiterals;

namespace zz {

QString SystemErrorText(int errnoValue)
{
    switch (errnoValue) {
    case ENOSPC:
        return u"kein Speicherplatz mehr"_s;
#ifdef EDQUOT
    case EDQUOT:
        return u"das Speicherkontingent ist erschöpft"_s;
#endif
    case EFBIG:
        return u"die Datei wird zu groß"_s;
    case EACCES:
    case EPERM:
        return u"keine Berechtigung"_s;
    case EROFS:
        return u"das Laufwerk ist schreibgeschützt"_s;
    case EIO:
        return u"Ein-/Ausgabefehler des Laufwerks"_s;
    case EISDIR:
        return u"das ist ein Ordner"_s;
    case ENOTDIR:
        return u"ein Teil des Pfades ist kein Ordner"_s;
    case ENOENT:
        return u"die Datei oder der Ordner existiert nicht"_s;
    case EEXIST:
        return u"die Datei existiert bereits"_s;
    case ENAMETOOLONG:
        return u"der Name ist zu lang"_s;
    case EMFILE:
    case ENFILE:
        return u"zu viele offene Dateien"_s;
    case ENOMEM:
        return u"kein Arbeitsspeicher mehr"_s;
    case EBUSY:
        return u"die Datei ist in Benutzung"_s;
    case ELOOP:
        return u"zu viele symbolische Verknüpfungen"_s;
    case EXDEV:
        return u"die Datei liegt auf einem anderen Laufwerk"_s;
    case ENOTEMPTY:
        return u"der Ordner ist nicht leer"_s;
    case 0:
        return u"unbekannter Fehler"_s;
    default:
        return u"Systemfehler %1"_s.arg(errnoValue);
    }
}

} // namespace zz
