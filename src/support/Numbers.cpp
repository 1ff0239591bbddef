#include "support/Numbers.h"

#include "support/Locale.h"

#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>

namespace zz {

namespace {

// The "C" numeric locale, for reading numbers whatever the process locale is.
locale_t CNumericLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

// For a positive number a few decimal places from a whole number of at most 14 digits (prices
// mostly): its digits without trailing zeros and the power of ten of the first one, as rounding
// it to fifteen significant digits gives them, without the C library's slow exact conversion.
// False for any other number.
bool ShortDecimalDigits(long double magnitude, std::string& digits, int& exponent)
{
    // A quarter of a unit in the fifteenth significant digit of a number of d digits before
    // scaling.
    static constexpr std::array<long double, 15> kQuarterUnit = {
        0.25e-15L, 0.25e-14L, 0.25e-13L, 0.25e-12L, 0.25e-11L, 0.25e-10L, 0.25e-9L, 0.25e-8L,
        0.25e-7L,  0.25e-6L,  0.25e-5L,  0.25e-4L,  0.25e-3L,  0.25e-2L,  0.25e-1L};
    // Hundredths first: prices. Any number of places that passes gives the same digits.
    static constexpr std::array<int, 6> kPlaces = {2, 1, 3, 4, 5, 6};
    static constexpr std::array<long double, 7> kScale = {1, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L};
    for (const int places : kPlaces) {
        const long double scaled = magnitude * kScale[std::size_t(places)];
        const long double whole = std::rintl(scaled);
        if (!(whole >= 1 && whole < 1e14L))
            continue;
        const auto number = static_cast<std::uint64_t>(whole);
        int count = 1;
        for (std::uint64_t rest = number; rest >= 10; rest /= 10)
            ++count;
        // Off from the whole number by less than half a unit in the fifteenth digit, the number
        // rounds to the whole one's digits (the scaling itself is off by at most 2^-64 of it, far
        // below the margin kept here). Just below a power of ten the digits are a decade lower.
        std::uint64_t power = 1;
        for (int k = 1; k < count; ++k)
            power *= 10;
        const bool powerOfTen = number == power;
        if (std::fabs(scaled - whole) > kQuarterUnit[std::size_t(count - (powerOfTen ? 1 : 0))])
            continue;
        char buffer[24];
        std::to_chars(buffer, buffer + sizeof buffer, number);
        int kept = count;
        while (kept > 1 && buffer[kept - 1] == '0')
            --kept;
        digits.assign(buffer, std::size_t(kept));
        exponent = count - 1 - places;
        return true;
    }
    return false;
}

} // namespace

std::optional<std::int64_t> RoundHalfEven(long double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    long double rounded;
    const int previousMode = std::fegetround();
    if (previousMode == FE_TONEAREST) {
        // rintl is nearbyintl without keeping the inexact flag, which nothing here reads, and
        // far faster (glibc saves and restores the whole floating-point state for nearbyintl).
        rounded = std::rintl(value); // the usual case: no mode to switch
    } else {
        std::fesetround(FE_TONEAREST);
        rounded = std::rintl(value);
        std::fesetround(previousMode);
    }
    // 2^63 is exact in long double; the range test comes before the conversion.
    constexpr long double kLimit = 9223372036854775808.0L;
    if (!(rounded >= -kLimit && rounded < kLimit))
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

std::optional<QString> ToHundredths(long double amount)
{
    if (amount == 0)
        return QString();
    const std::optional<std::int64_t> hundredths = RoundHalfEven(amount * 100.0L);
    if (!hundredths)
        return std::nullopt;
    return QString::number(*hundredths);
}

QStringView FormatGeneral(long double value, GeneralText& buffer)
{
    char16_t* const begin = buffer.data();
    char16_t* out = begin;
    const auto put = [&out](std::string_view ascii) {
        for (const char c : ascii)
            *out++ = char16_t(c);
    };
    const auto view = [begin, &out] { return QStringView(begin, out - begin); };
    if (std::isnan(value)) {
        put("NAN");
        return view();
    }
    if (std::isinf(value)) {
        put(value < 0 ? "-INF" : "INF");
        return view();
    }
    if (value == 0) {
        put("0");
        return view();
    }

    // A whole number of at most fifteen digits reads as its digits, as the general path below
    // gives it, without the detour through the C library (quantities and discounts mostly).
    char number[32];
    constexpr long double kWholeLimit = 1e15L;
    if (value > -kWholeLimit && value < kWholeLimit) {
        const auto whole = static_cast<std::int64_t>(value);
        if (static_cast<long double>(whole) == value) {
            const std::to_chars_result written = std::to_chars(number, number + sizeof number, whole);
            put(std::string_view(number, std::size_t(written.ptr - number)));
            return view();
        }
    }

    // The significant digits (without trailing zeros) and the power of ten of the first one.
    std::string digits;
    int exponent = 0;
    if (!ShortDecimalDigits(std::fabs(value), digits, exponent)) {
        // Fifteen significant digits, rounded by the C library: "d.dddddddddddddde±x". The
        // decimal point of the process locale does not matter, only the digits and the exponent
        // are read.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.14Le", std::fabs(value));
        const char* p = buffer;
        for (; *p != '\0' && *p != 'e' && *p != 'E'; ++p) {
            if (*p >= '0' && *p <= '9')
                digits.push_back(*p);
        }
        exponent = (*p != '\0') ? std::atoi(p + 1) : 0;
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
    }

    const char16_t separator = DecimalSeparator().unicode();
    const std::string_view all(digits);
    if (value < 0)
        put("-");
    if (exponent >= 15 || exponent < -5) {
        put(all.substr(0, 1));
        if (all.size() > 1) {
            *out++ = separator;
            put(all.substr(1));
        }
        put("E");
        const std::to_chars_result written = std::to_chars(number, number + sizeof number, exponent);
        put(std::string_view(number, std::size_t(written.ptr - number)));
    } else if (exponent >= 0) {
        const std::size_t integerDigits = std::size_t(exponent) + 1;
        if (all.size() <= integerDigits) {
            put(all);
            for (std::size_t k = all.size(); k < integerDigits; ++k)
                *out++ = u'0';
        } else {
            put(all.substr(0, integerDigits));
            *out++ = separator;
            put(all.substr(integerDigits));
        }
    } else {
        put("0");
        *out++ = separator;
        for (int k = 0; k < -exponent - 1; ++k)
            *out++ = u'0';
        put(all);
    }
    return view();
}

QString FormatGeneral(long double value)
{
    GeneralText buffer;
    return FormatGeneral(value, buffer).toString();
}

std::optional<long double> ReadLocaleNumber(const QString& text)
{
    const QChar separator = DecimalSeparator();
    std::string number;
    number.reserve(std::size_t(text.size()));
    bool seenSeparator = false;
    bool seenDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 0 && (c == u'+' || c == u'-')) {
            number.push_back(char(c.unicode()));
        } else if (c >= u'0' && c <= u'9') {
            number.push_back(char(c.unicode()));
            seenDigit = true;
        } else if (c == separator && !seenSeparator) {
            number.push_back('.');
            seenSeparator = true;
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    const locale_t cLocale = CNumericLocale();
    if (cLocale == locale_t(nullptr))
        return std::nullopt;
    char* end = nullptr;
    const long double value = strtold_l(number.c_str(), &end, cLocale);
    if (end != number.c_str() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace zz
