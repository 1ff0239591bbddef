/*
 * Reads the common subset of XML straight from one growing buffer and calls the same kind of
 * handlers as expat. run() looks at the first bytes of each token and passes it to text(),
 * endTag(), startTag() or declaration(), which answer Done, More (not all of it is in the buffer
 * yet) or GiveUp. A token is checked completely before m_pos moves, a byte is overwritten or a
 * handler is called, so after More it is scanned again from its start and after GiveUp its bytes
 * are still as they were read. replayPrefix() and unread() then describe the place from which
 * another parser can go on.
 */
#include "import/xlsx/QuickXmlReader.h"

#include "import/xlsx/QuickXmlLex.h"

#include <algorithm>
#include <cstring>

namespace zz {

namespace {

constexpr std::size_t kFirstBuffer = std::size_t(1) << 20;
// More attributes than this in one tag are left to expat (the duplicate check is quadratic).
constexpr std::size_t kMostAttributes = 64;

// Bytes that text and attribute values take as they are: printable ASCII but for the markup
// characters that need a closer look.
struct PlainTable {
    // ']' is left out because text must not contain "]]>", and bytes from 0x80 on because their
    // UTF-8 has to be checked. Tab, LF and CR are left out for line end and attribute rules.
    bool plain[256] = {};
    constexpr PlainTable()
    {
        for (int c = 0x20; c < 0x80; ++c)
            plain[c] = c != '&' && c != '<' && c != ']';
    }
};
constexpr PlainTable kPlain;

} // namespace

QuickXmlReader::QuickXmlReader(ChunkReader read, Handlers handlers)
    : m_read(std::move(read)), m_handlers(handlers), m_buffer(kFirstBuffer, '\0')
{
}

// Fetches more bytes behind the unread ones. False means either the end of the stream, with m_eof
// set, or a token that fills a buffer already at MaxToken, with m_eof still false; run() tells the
// two apart by that flag. Moving or resizing the buffer makes pointers into it invalid, which is
// why the token functions start over after More.
bool QuickXmlReader::fill()
{
    if (m_eof)
        return false;
    // Before the root element nothing is dropped: expat may have to read the prolog again.
    if (m_rootStarted && m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    if (m_end == m_buffer.size()) {
        if (m_buffer.size() >= MaxToken)
            return false;
        m_buffer.resize(std::min(MaxToken, m_buffer.size() * 2));
    }
    const std::size_t n = m_read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (n == 0) {
        m_eof = true;
        return false;
    }
    m_end += n;
    return true;
}

QuickXmlReader::Step QuickXmlReader::run(const bool& stop)
{
    for (;;) {
        if (m_pos == m_end) {
            if (!fill()) {
                if (!m_eof)
                    return Step::GiveUp;
                // The stream may end only after the root element has closed. A part cut off
                // earlier goes to expat, which reports the error.
                return m_rootEnded ? Step::End : Step::GiveUp;
            }
            continue;
        }
        const bool isText = m_buffer[m_pos] != '<';
        Token token = Token::GiveUp;
        if (isText) {
            token = text();
        } else if (m_end - m_pos < 2) {
            token = Token::More;
        } else if (m_buffer[m_pos + 1] == '/') {
            token = endTag();
        } else if (m_buffer[m_pos + 1] == '?') {
            // An XML declaration is valid only at the very first byte; any other processing
            // instruction is left to expat.
            token = m_pos == 0 && !m_rootStarted ? declaration() : Token::GiveUp;
        } else if (m_buffer[m_pos + 1] != '!' && !m_rootEnded) {
            std::size_t taken = 0;
            // The shortcut returns how many bytes it took, and 0 sends the tag down the normal
            // path. It is not tried on the root element, whose start startTag() has to record.
            if (m_handlers.shortcut != nullptr && m_rootStarted)
                taken =
                    m_handlers.shortcut(m_handlers.data, m_buffer.data() + m_pos, m_buffer.data() + m_end);
            if (taken > 0) {
                m_pos += taken;
                token = Token::Done;
            } else {
                token = startTag();
            }
        }
        switch (token) {
        case Token::Done:
            // `stop` is a reference that handlers change during the token, so it is read again
            // each time. It is looked at only between tokens: an empty element sends both its
            // start and its end before run() returns, and the next run() starts at the token after
            // it.
            if (stop)
                return Step::Stopped;
            break;
        case Token::More:
            // Text runs to the end of the stream; anything else cut off there is an error
            // that expat reports.
            if (!fill() && !(m_eof && isText))
                return Step::GiveUp;
            break;
        case Token::GiveUp:
            return Step::GiveUp;
        }
    }
}

// Stores a decoded attribute value with its closing zero in m_tag. Callers keep the offset and not
// a pointer, since a later value can make m_tag move. A first value of 3 bytes uses 0 to 3 with
// its zero, so the next one starts at 4.
void QuickXmlReader::appendToTag(const char* data, std::size_t size)
{
    const std::size_t needed = m_tagUsed + size + 1;
    if (m_tag.size() < needed)
        m_tag.resize(std::max<std::size_t>(needed, 2 * m_tag.size()));
    std::memcpy(m_tag.data() + m_tagUsed, data, size);
    m_tag[m_tagUsed + size] = '\0';
    m_tagUsed = needed;
}

QuickXmlReader::Token QuickXmlReader::text()
{
    const char* begin = m_buffer.data() + m_pos;
    const char* end = m_buffer.data() + m_end;
    const char* lt = static_cast<const char*>(std::memchr(begin, '<', std::size_t(end - begin)));
    if (lt == nullptr) {
        // Waiting for the next '<' lets the handler get the text up to there in one call, and a
        // reference or "]]>" is not split. Once m_eof is set this no longer answers More, which
        // ends the loop in run().
        if (!m_eof)
            return Token::More;
        lt = end;
    }
    if (!m_rootStarted || m_rootEnded) {
        // Outside the root element only white space.
        for (const char* p = begin; p < lt; ++p) {
            if (!IsXmlSpace(*p))
                return Token::GiveUp;
        }
        m_pos = std::size_t(lt - m_buffer.data());
        return Token::Done;
    }
    // Text that runs to the end of the stream inside the root means an element was never closed.
    if (lt == end || !decode(begin, lt, false))
        return Token::GiveUp;
    m_pos = std::size_t(lt - m_buffer.data());
    if (!m_value.empty() && m_handlers.text)
        m_handlers.text(m_handlers.data, m_value.data(), int(m_value.size()));
    return Token::Done;
}

// Checks the bytes from p to e and leaves the result in m_value, which points into the buffer or
// into m_decoded and holds only until the next call or fill(). For "a&amp;b" the reference starts
// the copy with "a", adds "&" and sets `copied` to "b", which the end appends, giving "a&b". False
// means the input is left to expat; m_decoded may then be half filled.
bool QuickXmlReader::decode(const char* p, const char* e, bool attribute)
{
    // Most text needs no decoding: it is checked and passed on as it stands. The first byte that
    // reads differently starts a copy in m_decoded.
    const char* const start = p;
    const char* copied = p; // while copying, the bytes before this are in m_decoded
    bool copying = false;
    const auto copyUpTo = [&](const char* at) {
        if (!copying) {
            m_decoded.clear();
            copying = true;
        }
        m_decoded.append(copied, std::size_t(at - copied));
    };
    while (p < e) {
        while (p < e && kPlain.plain[static_cast<unsigned char>(*p)])
            ++p;
        if (p == e)
            break;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\t' || c == '\n') {
            // Only a literal tab or line feed becomes a space here. One written as a reference,
            // such as "&#10;", is appended as it is and stays a line feed.
            if (attribute) {
                copyUpTo(p);
                m_decoded.push_back(' ');
                copied = p + 1;
            }
            ++p;
        } else if (c == '\r') {
            // A line end is one LF, in an attribute value one space.
            copyUpTo(p);
            m_decoded.push_back(attribute ? ' ' : '\n');
            p += (p + 1 < e && p[1] == '\n') ? 2 : 1;
            copied = p;
        } else if (c == ']') {
            if (!attribute && e - p >= 3 && p[1] == ']' && p[2] == '>')
                return false;
            ++p;
        } else if (c == '&') {
            // Twelve bytes are enough: the longest reference accepted is "&#x" with 7 digits and
            // ';', 11 bytes. The limit also keeps a stray '&' from causing a search through a long
            // text.
            const char* semicolon = static_cast<const char*>(
                std::memchr(p, ';', std::size_t(std::min<std::ptrdiff_t>(e - p, 12))));
            if (semicolon == nullptr)
                return false;
            copyUpTo(p);
            if (!AppendReference(m_decoded, std::string_view(p + 1, std::size_t(semicolon - p - 1)), 7))
                return false;
            p = semicolon + 1;
            copied = p;
        } else if (c >= 0x80) {
            const std::size_t n = XmlCharUtf8Length(std::string_view(p, std::size_t(e - p)));
            if (n == 0)
                return false;
            p += n;
        } else {
            return false; // '<' in an attribute value, or a control character
        }
    }
    // Tells attribute() whether the value lives in m_decoded, which the next decoded value
    // overwrites.
    m_valueDecoded = copying;
    if (copying) {
        m_decoded.append(copied, std::size_t(e - copied));
        m_value = m_decoded;
    } else {
        m_value = std::string_view(start, std::size_t(e - start));
    }
    return true;
}

// The open names stand one after another in m_openNames, with their start offsets in m_openStarts:
// worksheet and sheetData give "worksheetsheetData" with 0 and 9, so the innermost name runs from
// the last offset to the end. At least one element must be open.
std::string_view QuickXmlReader::openName() const
{
    const std::size_t from = m_openStarts.back();
    return std::string_view(m_openNames).substr(from);
}

QuickXmlReader::Token QuickXmlReader::endTag()
{
    char* begin = m_buffer.data() + m_pos + 2;
    const char* end = m_buffer.data() + m_end;
    const char* gt = static_cast<const char*>(std::memchr(begin, '>', std::size_t(end - begin)));
    if (gt == nullptr)
        return Token::More;
    if (m_openStarts.empty())
        return Token::GiveUp;
    const std::string_view name = openName();
    if (std::size_t(gt - begin) < name.size() || std::memcmp(begin, name.data(), name.size()) != 0)
        return Token::GiveUp;
    const char* p = begin + name.size();
    while (p < gt && IsXmlSpace(*p))
        ++p;
    // Also catches a longer name: for an open "row", "</rowx>" passes the comparison above but
    // stops at 'x'.
    if (p != gt)
        return Token::GiveUp;
    m_pos = std::size_t(gt + 1 - m_buffer.data());
    // The name is passed on from the tag itself, ended in place (at white space or '>').
    begin[name.size()] = '\0';
    m_openNames.resize(m_openStarts.back());
    m_openStarts.pop_back();
    if (m_openStarts.empty())
        m_rootEnded = true;
    if (m_handlers.end)
        m_handlers.end(m_handlers.data, begin);
    return Token::Done;
}

QuickXmlReader::Token QuickXmlReader::startTag()
{
    const char* p = m_buffer.data() + m_pos + 1;
    const char* end = m_buffer.data() + m_end;
    if (!IsXmlNameStart(*p))
        return Token::GiveUp;
    const char* name = p++;
    while (p < end && IsXmlNameChar(*p))
        ++p;
    if (p == end)
        return Token::More;
    const std::size_t nameLength = std::size_t(p - name);
    // The tag may have been scanned before with fewer bytes in the buffer, so what that attempt
    // collected is dropped.
    m_tagUsed = 0;
    m_tagAttributes.clear();
    for (;;) {
        const char* spaces = p;
        while (p < end && IsXmlSpace(*p))
            ++p;
        if (p == end)
            return Token::More;
        if (*p == '>') {
            emitStartTag(p + 1, nameLength, false);
            return Token::Done;
        }
        if (*p == '/') {
            if (p + 1 == end)
                return Token::More;
            if (p[1] != '>')
                return Token::GiveUp;
            emitStartTag(p + 2, nameLength, true);
            return Token::Done;
        }
        // Refuses r="A1"s="1" as well as a character that cannot belong to a name, as in "<a!".
        if (p == spaces) // no white space before the attribute
            return Token::GiveUp;
        const Token read = attribute(p, end);
        if (read != Token::Done)
            return read;
    }
}

QuickXmlReader::Token QuickXmlReader::attribute(const char*& p, const char* end)
{
    if (!IsXmlNameStart(*p) || m_tagAttributes.size() >= kMostAttributes)
        return Token::GiveUp;
    const char* attribute = p++;
    while (p < end && IsXmlNameChar(*p))
        ++p;
    const std::string_view attributeName(attribute, std::size_t(p - attribute));
    while (p < end && IsXmlSpace(*p))
        ++p;
    if (p == end)
        return Token::More;
    if (*p != '=')
        return Token::GiveUp;
    ++p;
    while (p < end && IsXmlSpace(*p))
        ++p;
    if (p == end)
        return Token::More;
    const char quote = *p;
    if (quote != '"' && quote != '\'')
        return Token::GiveUp;
    ++p;
    // The search is for the quote and not for '>', because a value may contain '>'.
    const char* close = static_cast<const char*>(std::memchr(p, quote, std::size_t(end - p)));
    if (close == nullptr)
        return Token::More;
    if (hasAttribute(attributeName) || !decode(p, close, true))
        return Token::GiveUp;
    Attribute& kept = m_tagAttributes.emplace_back();
    kept.name = attributeName;
    // A decoded value is moved to m_tag before the next attribute reuses m_decoded. A plain value
    // stays in the buffer and needs no copy.
    if (m_valueDecoded) {
        kept.decodedAt = m_tagUsed;
        appendToTag(m_value.data(), m_value.size());
    } else {
        kept.value = m_value;
    }
    p = close + 1;
    return Token::Done;
}

bool QuickXmlReader::hasAttribute(std::string_view name) const
{
    for (const Attribute& attribute : m_tagAttributes) {
        if (attribute.name == name)
            return true;
    }
    return false;
}

// Builds the list of names and values, ended by a null pointer, and reports the tag. In <c r="A1">
// the '=' and the closing quote become zeros, so "r" and "A1" are C strings without a copy. The
// pointers hold only during the handler call, since the next fill() may move the buffer. An empty
// tag is not put on the stack of open names; its end is reported right after its start.
void QuickXmlReader::emitStartTag(const char* after, std::size_t nameLength, bool empty)
{
    // The whole tag is read and checked: its names and plain values are ended in place.
    char* name = m_buffer.data() + m_pos + 1;
    const auto inBuffer = [this](std::string_view view) {
        return m_buffer.data() + (view.data() - m_buffer.data());
    };
    m_attributes.clear();
    for (const Attribute& attribute : m_tagAttributes) {
        char* attributeName = inBuffer(attribute.name);
        attributeName[attribute.name.size()] = '\0';
        m_attributes.push_back(attributeName);
        if (attribute.decodedAt != npos) {
            // Pointers into m_tag can be taken now because all values are in and it no longer
            // grows.
            m_attributes.push_back(m_tag.data() + attribute.decodedAt);
        } else {
            char* value = inBuffer(attribute.value);
            value[attribute.value.size()] = '\0';
            m_attributes.push_back(value);
        }
    }
    m_attributes.push_back(nullptr);
    name[nameLength] = '\0';
    // From here on fill() may drop bytes already read, and unread() starts at m_pos instead of 0.
    m_rootStarted = true;
    m_pos = std::size_t(after - m_buffer.data());
    if (!empty) {
        m_openStarts.push_back(m_openNames.size());
        m_openNames.append(name, nameLength);
    }
    if (m_handlers.start)
        m_handlers.start(m_handlers.data, name, m_attributes.data());
    if (empty) {
        if (m_openStarts.empty())
            m_rootEnded = true;
        if (m_handlers.end)
            m_handlers.end(m_handlers.data, name);
    }
}

QuickXmlReader::Token QuickXmlReader::declaration()
{
    const std::string_view all(m_buffer.data(), m_end);
    const std::size_t close = all.find("?>");
    if (close == std::string_view::npos)
        return all.size() > 4096 ? Token::GiveUp : Token::More;
    const std::string_view declaration = all.substr(0, close);
    // "<?xml-stylesheet" also passes the first test, but fails the second because no white space
    // follows "<?xml".
    if (declaration.substr(0, 5) != "<?xml" || !IsPlainXmlDeclaration(declaration.substr(5)))
        return Token::GiveUp;
    m_pos = close + 2;
    return Token::Done;
}

// Gives a new parser the tags it needs to stand at the same depth, without attributes. With
// worksheet and sheetData open it is "<worksheet><sheetData>". Before the root it is empty, as
// unread() then returns everything from the first byte; after the root a complete dummy element
// stands for it, so that only what may follow a root is still accepted.
std::string QuickXmlReader::replayPrefix() const
{
    if (!m_rootStarted)
        return {};
    if (m_rootEnded)
        return "<_/>";
    std::string prefix;
    for (std::size_t i = 0; i < m_openStarts.size(); ++i) {
        const std::size_t to = i + 1 < m_openStarts.size() ? m_openStarts[i + 1] : m_openNames.size();
        prefix += '<';
        prefix.append(m_openNames, m_openStarts[i], to - m_openStarts[i]);
        prefix += '>';
    }
    return prefix;
}

// The view points into m_buffer, so it ends with this reader or its next fill().
std::string_view QuickXmlReader::unread() const
{
    const std::size_t from = m_rootStarted ? m_pos : 0;
    return std::string_view(m_buffer.data() + from, m_end - from);
}

} // namespace zz
