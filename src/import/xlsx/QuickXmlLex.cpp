/*
 * Checks and decodes small pieces of XML: the declaration, character and entity references, and
 * multi-byte characters. The functions keep no state and report anything outside their narrow
 * subset as false, 0 or an empty view, on which a reader can leave the input to expat. References
 * are appended to a caller's string only after the whole reference has been checked.
 */
#include "import/xlsx/QuickXmlLex.h"

#include "support/Numbers.h"
#include "support/Utf8.h"

namespace zz {

namespace {

// The pseudo-attribute `name` = "value" of an XML declaration at p, with the white space
// before it; advances p. Empty when it is not there.
std::string_view PseudoAttribute(std::string_view& rest, std::string_view name)
{
    // All steps work on a copy; `rest` moves only on success, so a caller can try the next name at
    // the same place.
    std::string_view p = rest;
    std::size_t spaces = 0;
    while (spaces < p.size() && IsXmlSpace(p[spaces]))
        ++spaces;
    if (spaces == 0)
        return {};
    p.remove_prefix(spaces);
    if (p.substr(0, name.size()) != name)
        return {};
    p.remove_prefix(name.size());
    while (!p.empty() && IsXmlSpace(p.front()))
        p.remove_prefix(1);
    if (p.empty() || p.front() != '=')
        return {};
    p.remove_prefix(1);
    while (!p.empty() && IsXmlSpace(p.front()))
        p.remove_prefix(1);
    if (p.empty() || (p.front() != '"' && p.front() != '\''))
        return {};
    const char quote = p.front();
    p.remove_prefix(1);
    const std::size_t close = p.find(quote);
    // An empty value counts as not there, because an empty result is the only sign of failure.
    if (close == std::string_view::npos || close == 0)
        return {};
    const std::string_view value = p.substr(0, close);
    rest = p.substr(close + 1);
    return value;
}

} // namespace

std::size_t XmlCharUtf8Length(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    char32_t c = 0;
    const int length = DecodeUtf8(p, p + s.size(), c);
    // The character range is checked as well as the encoding: the bytes EF BF BE (U+FFFE) give 0.
    if (length < 2 || !IsXmlChar(c))
        return 0;
    return std::size_t(length);
}

void AppendUtf8(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, std::size_t(EncodeUtf8(c, bytes) - bytes));
}

bool AppendCharacterReference(std::string& out, std::string_view name, std::size_t mostDigits)
{
    if (name.size() < 2 || name[0] != '#')
        return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight hex digits reach at most 0xFFFFFFFF, which still fits char32_t. Leading zeros count as
    // digits too.
    if (digits.empty() || digits.size() > std::min<std::size_t>(mostDigits, 8))
        return false;
    const int base = hex ? 16 : 10;
    char32_t value = 0;
    for (const char d : digits) {
        const int digit = HexDigit(d);
        // Rejects hex letters in a decimal reference: "#4A" fails at A, while "#65" runs 6, then 6
        // * 10 + 5 = 65, and appends "A".
        if (digit < 0 || digit >= base)
            return false;
        value = value * char32_t(base) + char32_t(digit);
    }
    if (!IsXmlChar(value))
        return false;
    AppendUtf8(out, value);
    return true;
}

bool AppendReference(std::string& out, std::string_view name, std::size_t mostDigits)
{
    if (name == "lt")
        out.push_back('<');
    else if (name == "gt")
        out.push_back('>');
    else if (name == "amp")
        out.push_back('&');
    else if (name == "quot")
        out.push_back('"');
    else if (name == "apos")
        out.push_back('\'');
    else
        return AppendCharacterReference(out, name, mostDigits);
    return true;
}

bool IsPlainXmlDeclaration(std::string_view rest)
{
    if (PseudoAttribute(rest, "version") != "1.0")
        return false;
    std::string_view probe = rest;
    const std::string_view encoding = PseudoAttribute(probe, "encoding");
    if (!encoding.empty()) {
        if (!EqualsIgnoringAsciiCase(encoding, "UTF-8"))
            return false;
        rest = probe;
    }
    probe = rest;
    const std::string_view standalone = PseudoAttribute(probe, "standalone");
    if (!standalone.empty()) {
        if (standalone != "yes" && standalone != "no")
            return false;
        rest = probe;
    }
    // Whatever was not taken above is still in `rest` and fails here, such as an encoding placed
    // after standalone, an empty value or an unknown name.
    for (const char c : rest) {
        if (!IsXmlSpace(c))
            return false;
    }
    return true;
}

} // namespace zz
