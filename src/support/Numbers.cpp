#include "support/Numbers.h"

#include "support/Locale.h"

#include <array>
#include <cfenv>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace zz {

namespace {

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

// Of a well-formed C number with at least one non-zero digit: the power of ten of its first
// significant digit plus one (so positive means 1 or more), saturated far beyond any double.
long long DecimalMagnitude(std::string_view number)
{
    std::size_t i = 0;
    if (i < number.size() && number[i] == '-')
        ++i;
    long long position = 0; // digits before the separator seen so far, minus zeros after it
    bool afterSeparator = false;
    bool significant = false;
    for (; i < number.size() && number[i] != 'e'; ++i) {
        const char c = number[i];
        if (c == '.') {
            afterSeparator = true;
        } else if (significant) {
            if (!afterSeparator)
                ++position;
        } else if (c != '0') {
            significant = true;
            if (!afterSeparator)
                ++position;
        } else if (afterSeparator) {
            --position;
        }
    }
    long long exponent = 0;
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            negative = number[i++] == '-';
        for (; i < number.size(); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    return position + exponent;
}

constexpr std::uint64_t kInt64Max = std::uint64_t(std::numeric_limits<std::int64_t>::max());

// The digits of `digits` in `base` (10 or 16) and nothing else, up to `limit`.
std::optional<std::uint64_t> ReadMagnitude(QStringView digits, int base, std::uint64_t limit)
{
    std::uint64_t magnitude = 0;
    for (const QChar ch : digits) {
        const int digit = HexDigit(ch.unicode());
        if (digit < 0 || digit >= base)
            return std::nullopt;
        if (magnitude > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
    }
    return magnitude;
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
    // The classic locale's stream reads the C form whatever the process locale is, and gives the
    // nearest long double on Linux and on Windows alike (MinGW's from_chars stops at double
    // precision, its strtold follows the process locale).
    std::istringstream stream(number);
    stream.imbue(std::locale::classic());
    long double value = 0;
    stream >> value;
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool ReadLocaleDouble(QStringView text, QChar separator, double& value)
{
    // The number is copied in the C form ('.' as separator) for std::from_chars.
    std::string longBuffer;
    char shortBuffer[64];
    char* out = shortBuffer;
    if (text.size() >= qsizetype(sizeof shortBuffer)) {
        longBuffer.resize(std::size_t(text.size()) + 1);
        out = longBuffer.data();
    }
    char* const start = out;

    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            *out++ = '-';
        ++i;
    }
    int digits = 0;
    int fractionDigits = 0;
    std::uint64_t mantissa = 0; // the digits as one whole number, while there are at most 19
    bool separatorSeen = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            *out++ = char(c);
            if (digits < 19)
                mantissa = mantissa * 10 + (c - u'0');
            ++digits;
            fractionDigits += separatorSeen ? 1 : 0;
        } else if (c == separator.unicode() && !separatorSeen) {
            *out++ = '.';
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    const bool exponent = i < n && (text[i] == u'E' || text[i] == u'e');
    if (!exponent && digits <= 15 && FLT_EVAL_METHOD == 0) {
        // A price as most cells hold it: the digits and the power of ten are both exact doubles,
        // so their quotient, rounded once, is the double nearest the decimal, as from_chars
        // reads it.
        while (i < n && text[i] == u' ')
            ++i;
        if (i != n)
            return false;
        static constexpr std::array<double, 16> kPowersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double quotient = static_cast<double>(mantissa) / kPowersOfTen[std::size_t(fractionDigits)];
        value = *start == '-' ? -quotient : quotient;
        return true;
    }
    if (exponent) {
        *out++ = 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            *out++ = char(text[i++].unicode());
        int exponentDigits = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            *out++ = char(text[i++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return false;

    const auto result = std::from_chars(start, out, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small for a double is zero; too large is no amount.
        if (DecimalMagnitude(std::string_view(start, std::size_t(out - start))) > 0)
            return false;
        value = 0;
        return true;
    }
    return result.ec == std::errc() && result.ptr == out;
}

std::optional<std::int64_t> ParseWholeNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return std::nullopt;
    // The magnitude may reach 2^63 for the smallest negative number.
    const std::uint64_t limit = negative ? kInt64Max + 1 : kInt64Max;
    const std::optional<std::uint64_t> magnitude = ReadMagnitude(text.sliced(i), base, limit);
    if (!magnitude)
        return std::nullopt;
    if (!negative)
        return std::int64_t(*magnitude);
    return *magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(*magnitude);
}

std::optional<std::int64_t> ParseIniNumber(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.sliced(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<std::uint64_t> magnitude = ReadMagnitude(text, base, kInt64Max);
    if (!magnitude)
        return std::nullopt;
    return negative ? -std::int64_t(*magnitude) : std::int64_t(*magnitude);
}

} // namespace zz
