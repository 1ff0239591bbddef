#pragma once

#include "import/xlsx/XlsxFailure.h"

#include <expat.h>
#include <functional>
#include <memory>
#include <QString>
#include <string>
#include <string_view>

namespace zz {

struct XmlParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using XmlParserPtr = std::unique_ptr<XML_ParserStruct, XmlParserFree>;

// The state every parse of a workbook part shares: the depth bound and the first failure found
// by a handler. Handlers stop the parser through fail(); the driver then throws the failure.
// A document type declaration is refused before any entity can be declared or expanded.
class XmlGuard {
public:
    XmlGuard(QString partName, int maxDepth) : m_partName(std::move(partName)), m_maxDepth(maxDepth) {}
    virtual ~XmlGuard() = default;

    // A parser bound to this guard (user data), with DOCTYPE refusal installed. `separator`
    // non-zero turns namespace processing on: names arrive as "uri<separator>local".
    XmlParserPtr makeParser(char separator = 0);

    void fail(const QString& cause);
    bool failed() const { return !m_failure.isEmpty(); }
    // Counts an element start; false (and the parser stopped) beyond the depth bound.
    bool enter();
    void leave() { --m_depth; }
    // Whether `levels` more elements fit below the depth bound.
    bool hasRoom(int levels) const { return m_depth + levels <= m_maxDepth; }

    // Throws the failure of a parse that returned XML_STATUS_ERROR.
    [[noreturn]] void throwParseError() const;
    const QString& partName() const { return m_partName; }

protected:
    XML_Parser m_parser = nullptr;

private:
    QString m_partName;
    QString m_failure;
    int m_maxDepth;
    int m_depth = 0;
};

// Reads up to `size` bytes into `buffer`; 0 at the end.
using ChunkReader = std::function<std::size_t(char* buffer, std::size_t size)>;

// Feeds a whole document to the parser of `guard` in large pieces; throws on any failure.
void ParseAll(XmlGuard& guard, XML_Parser parser, const ChunkReader& read);
ChunkReader ReadFromMemory(std::string_view bytes);

// The local part of an element or attribute name ("x:row" or "uri\1row" -> "row").
std::string_view LocalName(const char* name);
// The value of the attribute with this local name, or nullptr.
const char* Attribute(const char** attributes, std::string_view local);
// The whole number at the start of an attribute's value (what follows it is not looked at), or
// `fallback` when `text` is nullptr or does not start with one.
int IntAttribute(const char* text, int fallback);

} // namespace zz
