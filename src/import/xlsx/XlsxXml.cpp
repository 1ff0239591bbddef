#include "import/xlsx/XlsxXml.h"

#include <algorithm>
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
    m_parser = parser.get();
    m_depth = 0;
    m_failure.clear();
    XML_SetUserData(m_parser, this);
    XML_SetStartDoctypeDeclHandler(m_parser, RefuseDoctype);
    XML_SetEntityDeclHandler(m_parser, RefuseEntity);
    return parser;
}

void XmlGuard::fail(const QString& cause)
{
    if (m_failure.isEmpty())
        m_failure = cause;
    XML_StopParser(m_parser, XML_FALSE);
}

bool XmlGuard::enter()
{
    if (++m_depth > m_maxDepth) {
        fail(u"ist tiefer als %1 Ebenen verschachtelt"_s.arg(m_maxDepth));
        return false;
    }
    return true;
}

void XmlGuard::throwParseError() const
{
    if (!m_failure.isEmpty())
        throw XlsxFailure(u"Der Teil %1 %2."_s.arg(m_partName, m_failure));
    const XML_Error code = XML_GetErrorCode(m_parser);
    throw XlsxFailure(u"Der Teil %1 ist kein gültiges XML (%2 in Zeile %3, Spalte %4)."_s.arg(m_partName)
                          .arg(QString::fromLatin1(XML_ErrorString(code)))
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
        if (XML_ParseBuffer(parser, int(n), n == 0) != XML_STATUS_OK)
            guard.throwParseError();
        if (n == 0)
            return;
    }
}

ChunkReader ReadFromMemory(std::string_view bytes)
{
    return [bytes](char* buffer, std::size_t size) mutable {
        const std::size_t n = std::min(size, bytes.size());
        std::memcpy(buffer, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    };
}

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::size_t XmlCharUtf8Length(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    char32_t c = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        c = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n)
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || (c >= 0xD800 && c <= 0xDFFF) || !IsXmlChar(c))
        return 0;
    return n;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

bool AppendCharacterReference(std::string& out, std::string_view name, std::size_t mostDigits)
{
    if (name.size() < 2 || name[0] != '#')
        return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > std::min<std::size_t>(mostDigits, 8))
        return false;
    char32_t value = 0;
    for (const char d : digits) {
        int digit = -1;
        if (d >= '0' && d <= '9')
            digit = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            digit = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            digit = d - 'A' + 10;
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + char32_t(digit);
    }
    if (!IsXmlChar(value))
        return false;
    AppendUtf8(out, value);
    return true;
}

std::string_view LocalName(const char* name)
{
    std::string_view view(name);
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

} // namespace zz
