/*
 * Turns an expat error number into a short German phrase. The function keeps no state: one switch
 * maps the codes it names to fixed strings, and any other value drops to a generic text that
 * carries the number. The phrases have no full stop and no position, so a caller can set them
 * inside a longer sentence and add the place itself. The case labels are expat's own enumerators,
 * so the build needs an expat header that declares all of them.
 */
#include "import/xlsx/ExpatErrorText.h"

#include <expat.h>

using namespace Qt::StringLiterals;

namespace zz {

QString ExpatErrorText(int code)
{
    // The header takes an int, so callers need no expat.h; the cast brings the enum type back for
    // the case labels.
    switch (static_cast<XML_Error>(code)) {
    case XML_ERROR_NONE:
        return u"kein Fehler"_s;
    case XML_ERROR_NO_MEMORY:
        return u"kein Arbeitsspeicher mehr"_s;
    case XML_ERROR_SYNTAX:
        return u"Syntaxfehler"_s;
    // A part without a single byte leads to this code: the quick reader gives up because no root
    // element has closed, and expat is then fed an empty last buffer.
    case XML_ERROR_NO_ELEMENTS:
        return u"kein Element gefunden"_s;
    case XML_ERROR_INVALID_TOKEN:
        return u"nicht wohlgeformt (ungültiges Zeichen)"_s;
    case XML_ERROR_UNCLOSED_TOKEN:
        return u"nicht abgeschlossenes Token"_s;
    case XML_ERROR_PARTIAL_CHAR:
        return u"unvollständiges Zeichen"_s;
    case XML_ERROR_TAG_MISMATCH:
        return u"End-Tag passt nicht zum Start-Tag"_s;
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
        return u"doppeltes Attribut"_s;
    // After a hand-over behind the closed root, expat has already read "<_/>" as its document
    // element, so a second element in the part gives this code.
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
        return u"Daten nach dem Dokumentelement"_s;
    case XML_ERROR_PARAM_ENTITY_REF:
        return u"unzulässiger Verweis auf eine Parameter-Entität"_s;
    case XML_ERROR_UNDEFINED_ENTITY:
        return u"nicht definierte Entität"_s;
    case XML_ERROR_RECURSIVE_ENTITY_REF:
        return u"rekursiver Entitätsverweis"_s;
    case XML_ERROR_ASYNC_ENTITY:
        return u"asynchrone Entität"_s;
    case XML_ERROR_BAD_CHAR_REF:
        return u"Verweis auf eine ungültige Zeichennummer"_s;
    case XML_ERROR_BINARY_ENTITY_REF:
        return u"Verweis auf eine binäre Entität"_s;
    case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
        return u"Verweis auf eine externe Entität in einem Attribut"_s;
    case XML_ERROR_MISPLACED_XML_PI:
        return u"die XML-Deklaration steht nicht am Anfang"_s;
    case XML_ERROR_UNKNOWN_ENCODING:
        return u"unbekannte Zeichenkodierung"_s;
    case XML_ERROR_INCORRECT_ENCODING:
        return u"die angegebene Zeichenkodierung ist falsch"_s;
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
        return u"nicht abgeschlossener CDATA-Abschnitt"_s;
    case XML_ERROR_EXTERNAL_ENTITY_HANDLING:
        return u"Fehler beim Verarbeiten eines externen Entitätsverweises"_s;
    case XML_ERROR_NOT_STANDALONE:
        return u"das Dokument ist nicht eigenständig"_s;
    case XML_ERROR_UNEXPECTED_STATE:
        return u"unerwarteter Zustand des Parsers"_s;
    case XML_ERROR_ENTITY_DECLARED_IN_PE:
        return u"Entität in einer Parameter-Entität deklariert"_s;
    case XML_ERROR_FEATURE_REQUIRES_XML_DTD:
        return u"die Funktion braucht DTD-Unterstützung"_s;
    case XML_ERROR_CANT_CHANGE_FEATURE_ONCE_PARSING:
        return u"die Einstellung kann nach Beginn des Lesens nicht geändert werden"_s;
    case XML_ERROR_UNBOUND_PREFIX:
        return u"nicht gebundenes Namensraum-Präfix"_s;
    case XML_ERROR_UNDECLARING_PREFIX:
        return u"ein Präfix darf nicht aufgehoben werden"_s;
    case XML_ERROR_INCOMPLETE_PE:
        return u"unvollständige Markierung in einer Parameter-Entität"_s;
    case XML_ERROR_XML_DECL:
        return u"fehlerhafte XML-Deklaration"_s;
    case XML_ERROR_TEXT_DECL:
        return u"fehlerhafte Text-Deklaration"_s;
    case XML_ERROR_PUBLICID:
        return u"ungültige Zeichen in der öffentlichen Kennung"_s;
    // Not a fault of the document: expat gives this when it is asked to parse while suspended,
    // instead of being resumed.
    case XML_ERROR_SUSPENDED:
        return u"der Parser ist angehalten"_s;
    case XML_ERROR_NOT_SUSPENDED:
        return u"der Parser ist nicht angehalten"_s;
    case XML_ERROR_ABORTED:
        return u"das Lesen wurde abgebrochen"_s;
    case XML_ERROR_FINISHED:
        return u"das Lesen ist schon beendet"_s;
    case XML_ERROR_SUSPEND_PE:
        return u"eine externe Parameter-Entität kann nicht angehalten werden"_s;
    case XML_ERROR_RESERVED_PREFIX_XML:
        return u"das reservierte Präfix xml ist falsch verwendet"_s;
    case XML_ERROR_RESERVED_PREFIX_XMLNS:
        return u"das reservierte Präfix xmlns ist falsch verwendet"_s;
    case XML_ERROR_RESERVED_NAMESPACE_URI:
        return u"ein reservierter Namensraum ist falsch verwendet"_s;
    case XML_ERROR_INVALID_ARGUMENT:
        return u"ungültiges Argument"_s;
    case XML_ERROR_NO_BUFFER:
        return u"kein Puffer"_s;
    case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
        return u"zu viele Entitäten: der Text würde unzulässig anwachsen"_s;
    // No case names the value, for instance because a newer expat added it. The number is kept in
    // the text, so 60 would give "unbekannter XML-Fehler 60".
    default:
        break;
    }
    return u"unbekannter XML-Fehler %1"_s.arg(code);
}

} // namespace zz
