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

// A decimal number in the locale's form (optional sign, digits, at most one decimal separator);
// std::nullopt for an empty or malformed text.
std::optional<long double> ReadLocaleNumber(const QString& text);

} // namespace zz
