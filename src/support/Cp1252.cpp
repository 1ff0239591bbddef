/*
 * Converts between UTF-16 and Windows-1252 in both directions. Encoding looks up code units below
 * 0x100 in kLatin1 and sends the others through the switch in SpecialToByte(); decoding needs a
 * table only for 0x80 to 0x9F, as the other bytes equal their code unit. The switch and kSpecials
 * hold the same 27 pairs in opposite directions and must change together. Any byte decoded and
 * encoded again comes back unchanged, while text that gave a '?' does not.
 */
#include "support/Cp1252.h"

#include <array>

namespace zz {

namespace {

// The characters of the bytes 0x80 to 0x9F. The five bytes Windows-1252 leaves undefined
// (81, 8D, 8F, 90, 9D) stand for the C1 control characters of the same value, as Windows does.
constexpr std::array<char16_t, 32> kSpecials = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// Byte for each code unit below U+0100; '?' for the C1 controls Windows-1252 gives other letters.
constexpr std::array<char, 256> MakeLatin1Table()
{
    std::array<char, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        const bool c1 = c >= 0x80 && c <= 0x9F;
        const bool undefined = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
        // U+0080 gives '?' because byte 0x80 belongs to U+20AC; U+0081 keeps its value, as byte
        // 0x81 decodes to it; U+00E4 lies outside the range and stays 0xE4.
        table[c] = (c1 && !undefined) ? '?' : static_cast<char>(c);
    }
    return table;
}

constexpr std::array<char, 256> kLatin1 = MakeLatin1Table();

// Reached only for code units from 0x100 up; surrogates fall to the default and give '?'.
char SpecialToByte(char16_t c)
{
    switch (c) {
    case 0x20AC:
        return '\x80';
    case 0x201A:
        return '\x82';
    case 0x0192:
        return '\x83';
    case 0x201E:
        return '\x84';
    case 0x2026:
        return '\x85';
    case 0x2020:
        return '\x86';
    case 0x2021:
        return '\x87';
    case 0x02C6:
        return '\x88';
    case 0x2030:
        return '\x89';
    case 0x0160:
        return '\x8A';
    case 0x2039:
        return '\x8B';
    case 0x0152:
        return '\x8C';
    case 0x017D:
        return '\x8E';
    case 0x2018:
        return '\x91';
    case 0x2019:
        return '\x92';
    case 0x201C:
        return '\x93';
    case 0x201D:
        return '\x94';
    case 0x2022:
        return '\x95';
    case 0x2013:
        return '\x96';
    case 0x2014:
        return '\x97';
    case 0x02DC:
        return '\x98';
    case 0x2122:
        return '\x99';
    case 0x0161:
        return '\x9A';
    case 0x203A:
        return '\x9B';
    case 0x0153:
        return '\x9C';
    case 0x017E:
        return '\x9E';
    case 0x0178:
        return '\x9F';
    default:
        return '?';
    }
}

} // namespace

char ToCp1252Char(char16_t c)
{
    if (c < 0x100)
        return kLatin1[c];
    return SpecialToByte(c);
}

QByteArray ToCp1252(QStringView text)
{
    // One byte per code unit is the most that can be needed; the unused, uninitialized tail is cut
    // off by truncate() below.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    const char16_t* in = text.utf16();
    const qsizetype size = text.size();
    qsizetype written = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        // Only the index moves on; c is still the high surrogate, which gives the '?'. An "A", a
        // pair and a "B" are 4 code units and become the 3 bytes "A?B". The bound on i + 1 keeps a
        // high surrogate at the very end from reading past the text.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1]))
            ++i; // one character outside the BMP, one '?'
        out[written++] = ToCp1252Char(c);
    }
    bytes.truncate(written);
    return bytes;
}

char16_t FromCp1252Char(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? kSpecials[byte - 0x80] : char16_t(byte);
}

QString FromCp1252(const char* data, qsizetype size)
{
    // Each byte gives exactly one code unit, so the size is final and the loop fills all of it.
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = FromCp1252Char(static_cast<unsigned char>(data[i]));
    return text;
}

} // namespace zz
