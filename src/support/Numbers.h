#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <QString>
#include <QStringView>

namespace zz {

// Amounts are long double (80-bit extended); rounding sends halves to the even neighbour.

// Rounds to a whole number, halves to even; std::nullopt when the result does not fit 64 bits.
std::optional<std::int64_t> RoundHalfEven(long double value);

// The amount in hundredths as decimal text, "" for exactly 0; std::nullopt when the hundredths
// do not fit a 64-bit signed number (the caller reports it).
std::optional<QString> ToHundredths(long double amount);

// At most 15 significant digits, the locale's decimal separator, no thousands separator,
// exponent form for magnitudes >= 1E15 and non-zero magnitudes < 0.00001.
QString FormatGeneral(long double value);
// The same in a buffer of the caller's, without a string of its own.
using GeneralText = std::array<char16_t, 48>;
QStringView FormatGeneral(long double value, GeneralText& buffer);

// The value of a hexadecimal digit (0-9, a-f, A-F), -1 for any other character. Takes char,
// char16_t and char32_t alike; a byte from 0x80 on, as a negative char, is no digit.
constexpr int HexDigit(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

// Two readers of decimal numbers in the locale's form, apart on purpose. ReadLocaleNumber reads
// the discount of a record (TMaterial::Rabatt): nothing around the number, no exponent, the full
// width of an amount (long double). ReadLocaleDouble reads a price from a spreadsheet cell
// (ParseMoney): blanks around it and an exponent are allowed, the value is a double, and one too
// small for a double counts as 0.

// Optional sign, digits, at most one decimal separator; std::nullopt for an empty or malformed
// text, or one beyond the range of long double.
std::optional<long double> ReadLocaleNumber(const QString& text);

// Optional blanks, sign, digits with at most one `separator`, optional exponent ("E" or "e",
// optional sign, digits), optional blanks, nothing else. False for any other text and for a
// value too large for a double; a value too small for one is 0.
bool ReadLocaleDouble(QStringView text, QChar separator, double& value);

// Two readers of whole numbers, apart on purpose. ParseWholeNumber is the syntax of cells
// (ReadInt64, ReadInt32); ParseIniNumber is the stricter one of a mapping file's values: no
// blanks, no "$" or "x" prefix, and no magnitude beyond the largest 64-bit number, so the
// smallest 64-bit number is not read there.

// Optional leading blanks, an optional sign, then decimal digits, or hexadecimal digits after
// "$", "x" or "0x" (either case); nothing may follow. std::nullopt for any other text and for a
// number outside 64 bits.
std::optional<std::int64_t> ParseWholeNumber(QStringView text);

// An optional sign, then decimal digits or "0x"/"0X" and hexadecimal digits; nothing else.
// std::nullopt for any other text and for a magnitude above the largest 64-bit number.
std::optional<std::int64_t> ParseIniNumber(QStringView text);

} // namespace zz
