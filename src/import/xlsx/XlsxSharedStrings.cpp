/*
 * Reads the shared-string part of a workbook into one long UTF-8 buffer plus an array of end
 * offsets, so that a text can be fetched by its index. Expat's callbacks gather the text of one
 * item; at the item's end its escapes are decoded and the result is appended to the table. The
 * index of a text is simply the position of its item in the part, so items are appended in
 * document order and even empty ones count.
 */
#include "import/xlsx/XlsxSharedStrings.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of an escape "_xHHHH_" at the start of `text`, or -1.
int EscapeAt(std::string_view text)
{
    if (text.size() < 7 || text[0] != '_' || text[1] != 'x' || text[6] != '_')
        return -1;
    // Four hex digits give at most 0xFFFF, so -1 stays free to mean "no escape"; "_x000D_" gives
    // 13.
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = HexValue(text[std::size_t(i)]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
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
        ParseAll(*this, parser.get(), read);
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
            // Phonetic runs carry a reading aid with t elements of their own, which would
            // otherwise be joined to the item's text.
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
            self->m_decoded.clear();
            // Decoding waits for the end of the item because expat may deliver a text in several
            // pieces, and an escape cut between two of them would not be recognised.
            AppendUnescaped(self->m_decoded, self->m_text);
            self->m_table.append(self->m_decoded);
        }
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        auto* self = static_cast<SharedStringParser*>(data);
        if (self->m_collect)
            self->m_text.append(text, std::size_t(length));
    }

    SharedStringTable& m_table;
    std::string m_text;
    std::string m_decoded;
    bool m_inItem = false;
    bool m_collect = false;
    int m_phonetic = 0;
};

} // namespace

std::string_view SharedStringTable::at(std::size_t index) const
{
    // The end of one text is the start of the next. For "ab", "" and "cde" the ends are 2, 2 and
    // 5, so at(1) is empty and at(2) covers bytes 2 to 5. The index is not checked here; the
    // caller must keep it below the number of entries.
    const std::uint32_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_text).substr(begin, m_ends[index] - begin);
}

void SharedStringTable::append(std::string_view utf8)
{
    // The ends are stored in 32 bits, so the size is checked before anything is added.
    if (m_text.size() + utf8.size() > std::numeric_limits<std::uint32_t>::max())
        throw XlsxFailure(u"Die Tabelle der gemeinsamen Texte ist zu groß."_s);
    m_text.append(utf8);
    m_ends.push_back(std::uint32_t(m_text.size()));
}

void SharedStringTable::reserveForPart(std::uint64_t partBytes)
{
    // Pages reserved and never written cost no memory; the bound keeps a hostile size in check.
    constexpr std::uint64_t kMostBytes = std::uint64_t(1) << 30;
    m_text.reserve(std::size_t(std::min(partBytes, kMostBytes)));
    // An entry takes at least "<si><t></t></si>" in the part.
    m_ends.reserve(std::size_t(std::min(partBytes, kMostBytes) / 16));
}

void SharedStringTable::clear()
{
    m_text.clear();
    // Clearing alone would keep the capacity, which can be very large after reserveForPart().
    m_text.shrink_to_fit();
    m_ends.clear();
    m_ends.shrink_to_fit();
}

// Adds to what the table already holds, so it must come in empty for the indexes to match the
// part.
void ParseSharedStrings(const ChunkReader& read, const QString& partName, int maxDepth,
                        SharedStringTable& table)
{
    SharedStringParser parser(partName, maxDepth, table);
    parser.run(read);
}

SharedStringTable ParseSharedStringsXml(std::string_view bytes)
{
    SharedStringTable table;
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
            // Only the "_x" is copied and the search goes on right behind it, as a real escape may
            // start there: "_x_x0041_" becomes "_xA".
            out.append(text.substr(from, at + 2 - from));
            from = at + 2;
            continue;
        }
        out.append(text.substr(from, at - from));
        // The search resumes behind the closing underscore, so decoded text is not decoded again:
        // "_x005F_x0041_" becomes the literal "_x0041_".
        from = at + 7;
        char32_t codePoint = char32_t(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = EscapeAt(text.substr(from));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Two escapes forming a surrogate pair make one character: "_xD83D__xDE00_" gives
                // 0x10000 + 0xF400 + 0x200 = 0x1F600. Encoding the halves separately would produce
                // invalid UTF-8.
                codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                from += 7;
            } else {
                // A high half without its partner becomes the replacement character; `from` stays
                // put, so whatever follows is read on its own.
                codePoint = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            codePoint = 0xFFFD;
        }
        AppendUtf8(out, codePoint);
    }
}

} // namespace zz
