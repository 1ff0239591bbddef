#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// The lexing both quick readers share (the sheet reader QuickXmlReader and the shared-string
// reader): the pieces of XML they check as strictly as expat does. Names are ASCII only; a
// reader gives up on any other name and leaves it to expat.

namespace zz {

// White space as XML defines it.
inline bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The ASCII characters a name may start with.
inline bool IsXmlNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

// The ASCII characters a name may hold after its first.
inline bool IsXmlNameChar(char c)
{
    return IsXmlNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Equal but for the case of ASCII letters (the encoding in a declaration, "UTF-8" or "utf-8").
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// The pseudo-attributes of an XML declaration, the text between "<?xml" and "?>": version 1.0,
// then optionally encoding UTF-8 (in any case) and standalone yes or no, in this order, each after
// white space, and nothing else but white space. A reader gives up on any other declaration.
bool IsPlainXmlDeclaration(std::string_view rest);

// A character XML allows.
inline bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 sequence of a character XML allows at the start of `s`,
// or 0 (also for ASCII, which needs no sequence).
std::size_t XmlCharUtf8Length(std::string_view s);

// Appends the character of a reference ("#65" or "#x41", the text between '&' and ';') as UTF-8;
// false, with `out` unchanged, when it is no reference to a character XML allows or has more
// than `mostDigits` digits (at most 8, so the value cannot overflow).
bool AppendCharacterReference(std::string& out, std::string_view name, std::size_t mostDigits);

// Appends what the reference `name` (the text between '&' and ';') stands for: one of the five
// predefined entities, or a character reference as AppendCharacterReference reads it. False,
// with `out` unchanged, for any other name.
bool AppendReference(std::string& out, std::string_view name, std::size_t mostDigits);

// Appends the code point `c` encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

} // namespace zz
