#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace zz {

// Small operations that give ZUREZERE fields their form. Lengths and positions count UTF-16
// code units. Amounts are long double (80-bit extended); rounding sends halves to the even
// neighbour.

// The first `width` characters, or the text padded with blanks to `width`.
QString FitToWidth(const QString& text, int width);

// Removes characters of code 32 or lower at both ends.
QString Trim(const QString& text);
QStringView TrimmedView(QStringView text);

// Replaces the first occurrence of `pattern`, searching from the start each time, until none
// is left. `replacement` must not contain `pattern`.
QString ReplaceEvery(const QString& pattern, const QString& replacement, const QString& text);

using BreakCharSet = std::bitset<256>;

// Inserts `breakString` so that the pieces of `line` end at break characters near `maxColumn`;
// text between two backspace characters is never broken, surrogate pairs are never split.
QString WrapAtBreakChars(const QString& line, const QString& breakString, const BreakCharSet& breakChars,
                         int maxColumn);

// Wraps at column 40 with LF, breaking after tab, LF, CR, blank, "," or ";"; the result trimmed.
QString WrapLongText(const QString& text);

// Cuts at CR LF, lone CR and lone LF; a break at the very end starts no further line.
QStringList SplitLines(const QString& text);
// The same lines as views into the text, in place of those `lines` held.
void SplitLines(QStringView text, std::vector<QStringView>& lines);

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

// A decimal number in the locale's form (optional sign, digits, at most one decimal separator);
// std::nullopt for an empty or malformed text.
std::optional<long double> ReadLocaleNumber(const QString& text);

// One record line in the ZUREZERE code page: the German umlauts and ß in code page 850,
// the euro sign as 1B 74 13 D5, everything else Windows-1252 ("?" where it has no character).
QByteArray ToZurezereCodepage(QStringView line);

} // namespace zz
