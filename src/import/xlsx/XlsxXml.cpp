/*
 * Creates expat parsers, feeds them data and turns their failures into XlsxFailure. Handlers do
 * not throw through expat's C code: they record a cause with fail(), which stops the parser, and
 * ParseAll then sees the error status and throws through throwParseError(). The remaining
 * functions read names and attributes in the form expat hands them to handlers.
 */
#include "import/xlsx/XlsxXml.h"

#include "import/xlsx/ExpatErrorText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

void XMLCALL RefuseDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<XmlGuard*>(userData)->fail(
        u"enthält eine DOCTYPE-Deklaration; sie wird aus Sicherheitsgründen nicht gelesen"_s);
}

void XMLCALL RefuseEntity(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*)
{
    static_cast<XmlGuard*>(userData)->fail(
        u"enthält eine Entity-Deklaration; sie wird aus Sicherheitsgründen nicht gelesen"_s);
}

} // namespace

XmlParserPtr XmlGuard::makeParser(char separator)
{
    XmlParserPtr parser(separator ? XML_ParserCreateNS(nullptr, separator) : XML_ParserCreate(nullptr));
    if (!parser)
        throw XlsxFailure(u"Kein Speicher für den XML-Leser."_s);
    // A borrowed pointer: the returned XmlParserPtr owns the parser and must outlive calls to
    // fail() and throwParseError(). Resetting depth and failure lets one guard serve several
    // parses in turn.
    m_parser = parser.get();
    m_depth = 0;
    m_failure.clear();
    // Handlers of derived classes cast this pointer straight to their own type, so the XmlGuard
    // base must share the address of the derived object.
    XML_SetUserData(m_parser, this);
    XML_SetStartDoctypeDeclHandler(m_parser, RefuseDoctype);
    XML_SetEntityDeclHandler(m_parser, RefuseEntity);
    return parser;
}

void XmlGuard::fail(const QString& cause)
{
    // Expat may still call a handler after a stop, so the first cause is kept. XML_FALSE makes the
    // stop final, and the parse call returns an error.
    if (m_failure.isEmpty())
        m_failure = cause;
    XML_StopParser(m_parser, XML_FALSE);
}

bool XmlGuard::enter()
{
    // Counts even a refused element, so a later leave() still matches. With a bound of 3, the
    // third level passes and the fourth fails.
    if (++m_depth > m_maxDepth) {
        fail(u"ist tiefer als %1 Ebenen verschachtelt"_s.arg(m_maxDepth));
        return false;
    }
    return true;
}

void XmlGuard::throwParseError() const
{
    // Must come first: after fail(), expat itself would report no more than an aborted parse.
    if (!m_failure.isEmpty())
        throw XlsxFailure(u"Der Teil %1 %2."_s.arg(m_partName, m_failure));
    const XML_Error code = XML_GetErrorCode(m_parser);
    // Expat counts lines from 1 but columns from 0, hence the + 1.
    throw XlsxFailure(u"Der Teil %1 ist kein gültiges XML (%2 in Zeile %3, Spalte %4)."_s.arg(m_partName)
                          .arg(ExpatErrorText(code))
                          .arg(XML_GetCurrentLineNumber(m_parser))
                          .arg(XML_GetCurrentColumnNumber(m_parser) + 1));
}

void ParseAll(XmlGuard& guard, XML_Parser parser, const ChunkReader& read)
{
    constexpr std::size_t Chunk = 1 << 20;
    for (;;) {
        void* buffer = XML_GetBuffer(parser, int(Chunk));
        if (buffer == nullptr)
            throw XlsxFailure(u"Kein Speicher für den XML-Leser."_s);
        const std::size_t n = read(static_cast<char*>(buffer), Chunk);
        // The empty last piece marks the end, which lets expat report an unclosed element. A
        // reader that fills each request delivers 2.5 MiB as 1, 1, 0.5 and 0 MiB: four calls.
        if (XML_ParseBuffer(parser, int(n), n == 0) != XML_STATUS_OK)
            guard.throwParseError();
        if (n == 0)
            return;
    }
}

ChunkReader ReadFromMemory(std::string_view bytes)
{
    // The captured view is the read position and shrinks with each call. It does not own the
    // bytes, which must outlive the reader.
    return [bytes](char* buffer, std::size_t size) mutable {
        const std::size_t n = std::min(size, bytes.size());
        std::memcpy(buffer, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    };
}

std::string_view LocalName(const char* name)
{
    std::string_view view(name);
    // Takes the last separator, since a namespace URI contains colons itself.
    const std::size_t cut = view.find_last_of(":\x01");
    return cut == std::string_view::npos ? view : view.substr(cut + 1);
}

const char* Attribute(const char** attributes, std::string_view local)
{
    for (; attributes[0] != nullptr; attributes += 2) {
        if (LocalName(attributes[0]) == local)
            return attributes[1];
    }
    return nullptr;
}

int IntAttribute(const char* text, int fallback)
{
    if (text == nullptr)
        return fallback;
    int value = fallback;
    const std::string_view view(text);
    const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
    // `12abc` gives 12. A value too large for int, a leading space or a plus sign gives the
    // fallback.
    return result.ec == std::errc() ? value : fallback;
}

} // namespace zz
