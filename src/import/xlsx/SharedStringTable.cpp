#include "import/xlsx/SharedStringTable.h"

#include "import/xlsx/QuickXmlLex.h"
#include "support/LargeMemory.h"
#include "support/Numbers.h"
#include "support/Simd.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The code unit of an escape "_xHHHH_" at the start of `text`, or -1.
int EscapeAt(std::string_view text)
{
    if (text.size() < 7 || text[0] != '_' || text[1] != 'x' || text[6] != '_')
        return -1;
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = HexDigit(text[std::size_t(i)]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

class SharedStringParser : public XmlGuard {
public:
    SharedStringParser(const QString& partName, int maxDepth, SharedStringTable& table)
        : XmlGuard(partName, maxDepth), m_table(table)
    {
    }

    void run(const ChunkReader& read)
    {
        const XmlParserPtr parser = makeParser();
        XML_SetElementHandler(parser.get(), &SharedStringParser::onStart, &SharedStringParser::onEnd);
        XML_SetCharacterDataHandler(parser.get(), &SharedStringParser::onText);
        try {
            ParseAll(*this, parser.get(), read);
        } catch (const XlsxFailure&) {
            if (m_tooLarge)
                std::rethrow_exception(m_tooLarge); // the cause of the stop, not the stop
            throw;
        }
    }

private:
    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**)
    {
        auto* self = static_cast<SharedStringParser*>(data);
        if (!self->enter())
            return;
        const std::string_view local = LocalName(name);
        if (local == "si") {
            self->m_inItem = true;
            self->m_text.clear();
        } else if (local == "rPh") {
            ++self->m_phonetic;
        } else if (local == "t" && self->m_inItem && self->m_phonetic == 0) {
            self->m_collect = true;
        }
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name)
    {
        auto* self = static_cast<SharedStringParser*>(data);
        self->leave();
        const std::string_view local = LocalName(name);
        if (local == "t") {
            self->m_collect = false;
        } else if (local == "rPh") {
            --self->m_phonetic;
        } else if (local == "si" && self->m_inItem) {
            self->m_inItem = false;
            self->guarded([self] {
                if (self->m_text.find("_x") == std::string::npos) {
                    self->m_table.append(self->m_text);
                    return;
                }
                self->m_decoded.clear();
                AppendUnescaped(self->m_decoded, self->m_text);
                self->m_table.append(self->m_decoded);
            });
        }
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        auto* self = static_cast<SharedStringParser*>(data);
        if (!self->m_collect)
            return;
        self->guarded([self, text, length] {
            self->m_table.checkRoom(self->m_text.size() + std::size_t(length));
            self->m_text.append(text, std::size_t(length));
        });
    }

    // Runs `take`; a table that has no room for the entry stops the parser, and run() throws
    // that failure.
    template <typename Take> void guarded(const Take& take)
    {
        if (m_tooLarge)
            return;
        try {
            take();
        } catch (const XlsxFailure&) {
            m_tooLarge = std::current_exception();
            XML_StopParser(m_parser, XML_FALSE);
        }
    }

    SharedStringTable& m_table;
    std::string m_text;
    std::string m_decoded;
    std::exception_ptr m_tooLarge;
    bool m_inItem = false;
    bool m_collect = false;
    int m_phonetic = 0;
};

} // namespace

std::string_view SharedStringTable::at(std::size_t index) const
{
    const std::uint32_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_text).substr(begin, m_ends[index] - begin);
}

void SharedStringTable::checkRoom(std::size_t itemBytes) const
{
    if (itemBytes > kMostItemBytes)
        throw XlsxFailure(
            u"Ein Eintrag der Tabelle der gemeinsamen Texte ist länger als %1 MiB; so lange Texte "
            u"liest das Programm nicht."_s.arg(kMostItemBytes >> 20));
    const std::uint64_t bytes =
        std::uint64_t(m_text.size()) + itemBytes + (std::uint64_t(m_ends.size()) + 1) * sizeof(std::uint32_t);
    if (bytes > m_limit || m_text.size() + itemBytes > std::numeric_limits<std::uint32_t>::max())
        throw XlsxFailure(
            u"Die Tabelle der gemeinsamen Texte braucht mehr als %1 MiB Speicher; so viel liest "
            u"das Programm nicht."_s.arg(m_limit >> 20));
}

void SharedStringTable::append(std::string_view utf8)
{
    checkRoom(utf8.size());
    if (m_text.size() + utf8.size() > m_text.capacity()) {
        // Grows as append would, but never past the limit, so the copy stays within it.
        const std::uint64_t wanted =
            std::max<std::uint64_t>(std::uint64_t(m_text.capacity()) * 2, m_text.size() + utf8.size());
        m_text.reserve(
            std::size_t(std::min(wanted, std::max<std::uint64_t>(m_limit, m_text.size() + utf8.size()))));
    }
    m_text.append(utf8);
    m_ends.push_back(std::uint32_t(m_text.size()));
    if (m_ahead) {
        if (m_text.data() == m_aheadOf)
            m_ahead->advance(m_text.size());
        else
            m_ahead.reset(); // the room moved: the part said it was smaller than it is
    }
}

void SharedStringTable::reserveForPart(std::uint64_t partBytes)
{
    // Pages reserved and never written cost no memory; the bound keeps a hostile size in check.
    const std::uint64_t kMostBytes = m_limit;
    m_text.reserve(std::size_t(std::min(partBytes, kMostBytes)));
    AdviseHugePages(m_text.data(), m_text.capacity());
    if (m_text.capacity() >= (std::size_t(8) << 20)) {
        m_ahead = std::make_unique<PagesAhead>(m_text.data(), m_text.capacity());
        m_aheadOf = m_text.data();
    }
    // An entry takes at least "<si><t></t></si>" in the part.
    m_ends.reserve(std::size_t(std::min(partBytes / 16, kMostBytes / sizeof(std::uint32_t))));
}

void SharedStringTable::reset()
{
    m_ahead.reset();
    m_text.clear();
    m_ends.clear();
}

void SharedStringTable::clear()
{
    m_ahead.reset();
    m_text.clear();
    m_text.shrink_to_fit();
    m_ends.clear();
    m_ends.shrink_to_fit();
}

void ParseSharedStrings(const ChunkReader& read, const QString& partName, int maxDepth,
                        SharedStringTable& table)
{
    SharedStringParser parser(partName, maxDepth, table);
    parser.run(read);
}

namespace {

// A reader of the plain shape of a shared-string part over a buffer that refills from the
// stream. Anything it does not know makes it give up; it never reports an error itself.
class SimpleSharedStrings {
public:
    SimpleSharedStrings(const ChunkReader& read, SharedStringTable& table) : m_read(read), m_table(table) {}

    bool run()
    {
        if (have(3) && std::string_view(m_buffer).substr(m_pos, 3) == "\xEF\xBB\xBF")
            m_pos += 3;
        if (!declaration())
            return false;
        skipSpace();
        if (!literal("<sst") || !attributesUntil(">"))
            return false;
        for (;;) {
            skipSpace();
            if (literal("<si>")) {
                if (!item())
                    return false;
            } else if (literal("</sst>")) {
                skipSpace();
                return !have(1); // nothing but white space after the root
            } else {
                return false;
            }
        }
    }

private:
    static constexpr std::size_t kChunk = std::size_t(1) << 20;
    // An item longer than this is left to the XML parser, which decodes it piece by piece and
    // refuses it once its text is too long.
    static constexpr std::size_t kMostItemBytes = SharedStringTable::kMostItemBytes;

    // At least `n` bytes from m_pos in the buffer; false at the end of the part.
    bool have(std::size_t n)
    {
        while (m_buffer.size() - m_pos < n) {
            if (m_end)
                return false;
            if (m_pos > 0) {
                m_buffer.erase(0, m_pos);
                m_pos = 0;
            }
            const std::size_t old = m_buffer.size();
            m_buffer.resize(old + kChunk);
            const std::size_t got = m_read(m_buffer.data() + old, kChunk);
            m_buffer.resize(old + got);
            m_end = got == 0;
        }
        return true;
    }

    char peek() const { return m_buffer[m_pos]; }

    bool literal(std::string_view text)
    {
        if (!have(text.size()) || std::string_view(m_buffer).substr(m_pos, text.size()) != text)
            return false;
        m_pos += text.size();
        return true;
    }

    void skipSpace()
    {
        while (have(1) && IsXmlSpace(peek()))
            ++m_pos;
    }

    // A name, "=" and a quoted value without markup or references.
    bool attribute(std::string& name, std::string& value)
    {
        name.clear();
        while (have(1) && IsXmlNameChar(peek()))
            name += m_buffer[m_pos++];
        if (name.empty() || !IsXmlNameStart(name[0]))
            return false;
        skipSpace();
        if (!literal("="))
            return false;
        skipSpace();
        if (!have(1) || (peek() != '"' && peek() != '\''))
            return false;
        const char quote = m_buffer[m_pos++];
        value.clear();
        for (;;) {
            if (!have(1) || value.size() > 4096)
                return false;
            const char c = m_buffer[m_pos++];
            if (c == quote)
                return true;
            if (c == '<' || c == '&' || static_cast<unsigned char>(c) < 0x20 ||
                static_cast<unsigned char>(c) >= 0x80)
                return false;
            value += c;
        }
    }

    // No declaration, or <?xml version="1.0" encoding="UTF-8" standalone="yes"?> with the last
    // two optional.
    bool declaration()
    {
        if (!literal("<?xml"))
            return true;
        for (;;) {
            const std::size_t close = m_buffer.find("?>", m_pos);
            if (close != std::string::npos) {
                if (!IsPlainXmlDeclaration(std::string_view(m_buffer).substr(m_pos, close - m_pos)))
                    return false;
                m_pos = close + 2;
                return true;
            }
            const std::size_t length = m_buffer.size() - m_pos;
            if (length > 4096 || !have(length + 1))
                return false;
        }
    }

    // Attributes, each name once, up to `end` (">" or "/>").
    bool attributesUntil(std::string_view end)
    {
        std::vector<std::string> names;
        std::string name;
        std::string value;
        for (;;) {
            const std::size_t before = m_pos;
            skipSpace();
            if (literal(end))
                return true;
            if (m_pos == before || !attribute(name, value) ||
                std::find(names.begin(), names.end(), name) != names.end() || names.size() > 64)
                return false;
            names.push_back(name);
        }
    }

    // <t> or <t xml:space="preserve">, the text, </t>, the empty <phoneticPr/> that Excel adds
    // in East Asian settings, </si>; <si> is read.
    bool item()
    {
        skipSpace();
        if (!literal("<t>") && !literal("<t xml:space=\"preserve\">"))
            return false;
        // The whole text up to the next markup, in the buffer at once.
        std::size_t length = 0;
        for (;;) {
            const std::size_t at = m_buffer.find('<', m_pos + length);
            if (at != std::string::npos) {
                length = at - m_pos;
                break;
            }
            length = m_buffer.size() - m_pos;
            if (length > kMostItemBytes || !have(length + 1))
                return false;
        }
        m_text.clear();
        if (!decode(std::string_view(m_buffer).substr(m_pos, length)))
            return false;
        m_pos += length;
        if (!literal("</t>"))
            return false;
        skipSpace();
        if (literal("<phoneticPr") && !attributesUntil("/>"))
            return false;
        skipSpace();
        if (!literal("</si>"))
            return false;
        if (m_text.find("_x") == std::string::npos) {
            m_table.append(m_text); // nothing escaped: the usual case
        } else {
            m_decoded.clear();
            AppendUnescaped(m_decoded, m_text);
            m_table.append(m_decoded);
        }
        return true;
    }

    // The character data of an item into m_text: references replaced, UTF-8 checked. Line ends
    // other than LF, "]]>" and anything not allowed are left to the XML parser.
    bool decode(std::string_view text)
    {
        std::size_t i = 0;
        std::size_t plain = 0; // start of the run not yet copied
        while (i < text.size()) {
            if (text.size() - i >= 16) {
                // Sixteen plain bytes at a time: printable ASCII other than '&' and '>'.
                const int run = simd::PlainXmlText16(text.data() + i);
                i += std::size_t(run);
                if (run == 16)
                    continue; // else on to the first special byte
            }
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c < 0x80 && c != '&' && c != '>') {
                ++i;
                continue;
            }
            if (c == '\t' || c == '\n') {
                ++i;
                continue;
            }
            if (c == '>') {
                if (i >= 2 && text[i - 1] == ']' && text[i - 2] == ']')
                    return false;
                ++i;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t n = XmlCharUtf8Length(text.substr(i));
                if (n == 0)
                    return false;
                i += n;
                continue;
            }
            if (c != '&')
                return false; // CR or a control character
            m_text.append(text.substr(plain, i - plain));
            const std::size_t semicolon = text.find(';', i);
            if (semicolon == std::string_view::npos || semicolon - i > 12)
                return false;
            if (!AppendReference(m_text, text.substr(i + 1, semicolon - i - 1), 8))
                return false;
            i = semicolon + 1;
            plain = i;
        }
        m_text.append(text.substr(plain));
        return true;
    }

    const ChunkReader& m_read;
    SharedStringTable& m_table;
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_end = false;
    std::string m_text;
    std::string m_decoded;
};

} // namespace

bool ParseSimpleSharedStrings(const ChunkReader& read, SharedStringTable& table)
{
    SimpleSharedStrings reader(read, table);
    if (reader.run())
        return true;
    table.reset();
    return false;
}

SharedStringTable ParseSharedStringsXml(std::string_view bytes)
{
    SharedStringTable table;
    if (!ParseSimpleSharedStrings(ReadFromMemory(bytes), table))
        ParseSharedStrings(ReadFromMemory(bytes), u"xl/sharedStrings.xml"_s, XlsxLimits().maxDepth, table);
    return table;
}

void AppendUnescaped(std::string& out, std::string_view text)
{
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find("_x", from);
        if (at == std::string_view::npos) {
            out.append(text.substr(from));
            return;
        }
        int unit = EscapeAt(text.substr(at));
        if (unit < 0) {
            out.append(text.substr(from, at + 2 - from));
            from = at + 2;
            continue;
        }
        out.append(text.substr(from, at - from));
        from = at + 7;
        char32_t codePoint = char32_t(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = EscapeAt(text.substr(from));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                from += 7;
            } else {
                codePoint = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            codePoint = 0xFFFD;
        }
        AppendUtf8(out, codePoint);
    }
}

} // namespace zz
