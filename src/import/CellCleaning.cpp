#include "import/CellCleaning.h"

#include "support/Locale.h"
#include "support/Simd.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr bool IsInvalidChar(char16_t c)
{
    return c == u'[' || c == u'\\' || c == u']' || c == u'^' || c == u'{' || c == u'|' || c == u'}' ||
           c == u'~';
}

constexpr bool IsLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

constexpr bool IsAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QString Hex4(char16_t c)
{
    return QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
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

// Reads a number in the locale's form: optional blanks, sign, digits with at most one decimal
// separator, optional exponent, optional blanks, nothing else.
bool ReadFloat(QStringView text, QChar separator, double& value)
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
    bool separatorSeen = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            *out++ = char(c);
            ++digits;
        } else if (c == separator.unicode() && !separatorSeen) {
            *out++ = '.';
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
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

// To whole hundredths, an exact half to the even neighbour (the default rounding mode).
double RoundToHundredths(double value)
{
    // rint rounds as nearbyint does, only without keeping the inexact flag, and far faster.
    const long double hundredths = std::rint(static_cast<long double>(value) * 100.0L);
    return static_cast<double>(hundredths / 100.0L);
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

QString ReplaceChar(QChar from, QChar to, const QString& text)
{
    const qsizetype first = text.indexOf(from);
    if (first < 0)
        return text;
    QString result = text;
    QChar* data = result.data();
    for (qsizetype i = first; i < result.size(); ++i) {
        if (data[i] == from)
            data[i] = to;
    }
    return result;
}

QString RemoveInvalidChars(const QString& text, LineSink& errors)
{
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype first = 0;
    while (first < n && !IsInvalidChar(begin[first]))
        ++first;
    if (first == n)
        return text;

    QString result;
    result.reserve(n - 1);
    result.append(QStringView(begin, first));
    for (qsizetype i = first; i < n; ++i) {
        const char16_t c = begin[i];
        if (!IsInvalidChar(c)) {
            result.append(QChar(c));
            continue;
        }
        errors.appendLine(u"Info: Ungültiges Zeichen \""_s + QChar(c) + u"\" "_s + Hex4(c) +
                          u"hex entfernt aus:"_s + text);
    }
    return result;
}

namespace {

// What cleaning does with each ASCII code.
enum CleanKind : unsigned char { Semicolon = 1, LineBreak = 2, Invalid = 4 };
constexpr auto kCleanKinds = [] {
    std::array<unsigned char, 128> table{};
    for (char16_t c = 0; c < 128; ++c)
        table[c] =
            (c == u';' ? Semicolon : 0) | (IsLineBreak(c) ? LineBreak : 0) | (IsInvalidChar(c) ? Invalid : 0);
    return table;
}();

bool IsOfKind(char16_t c, unsigned kinds)
{
    return c < 128 && (kCleanKinds[c] & kinds) != 0;
}

// What cleaning changes beyond trimming: line breaks only when they are not kept.
unsigned KindsToClean(bool keepLineBreaks)
{
    return Semicolon | Invalid | (keepLineBreaks ? 0 : LineBreak);
}

// The first place where cleaning does more than trimming, or the end of the text.
qsizetype FirstToClean(QStringView raw, bool keepLineBreaks)
{
    const unsigned kinds = KindsToClean(keepLineBreaks);
    const char16_t* data = raw.utf16();
    const qsizetype n = raw.size();
    qsizetype first = 0;
    // Eight code units at a time (every cell of every row passes here).
    for (; first + 8 <= n; first += 8) {
        if (simd::AnyToClean8(data + first, keepLineBreaks))
            break; // the loop below finds which one
    }
    while (first < n && !IsOfKind(data[first], kinds))
        ++first;
    return first;
}

// Semicolons to commas and, unless they are kept, line breaks to blanks, from `first` on.
void ReplaceFrom(QString& text, qsizetype first, bool keepLineBreaks)
{
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = first; i < text.size(); ++i) {
        if (out[i] == u';')
            out[i] = u',';
        else if (!keepLineBreaks && IsLineBreak(out[i]))
            out[i] = u' ';
    }
}

// Cleans the text from `first` on, where something beyond trimming has to change.
QString CleanFrom(const QString& raw, qsizetype first, bool keepLineBreaks, LineSink& errors)
{
    QString replaced = raw;
    ReplaceFrom(replaced, first, keepLineBreaks);
    const QString cleaned = Trim(RemoveInvalidChars(replaced, errors));
    if (QStringView(cleaned) != TrimmedView(raw))
        errors.appendJoined({u"Info: Ungültige Eingabedaten in:", raw, u"->", cleaned});
    return cleaned;
}

} // namespace

QString CleanCellText(const QString& raw, bool keepLineBreaks, LineSink& errors)
{
    // Nothing to replace or remove: only trimming can change the text, and trimming alone is
    // never reported.
    const qsizetype first = FirstToClean(raw, keepLineBreaks);
    if (first == raw.size())
        return Trim(raw);
    return CleanFrom(raw, first, keepLineBreaks, errors);
}

QStringView CleanCellText(QStringView raw, bool keepLineBreaks, LineSink& errors, QString& owned)
{
    const qsizetype first = FirstToClean(raw, keepLineBreaks);
    if (first == raw.size())
        return TrimmedView(raw);
    const char16_t* data = raw.utf16();
    if (std::none_of(data + first, data + raw.size(), [](char16_t c) { return IsOfKind(c, Invalid); })) {
        // Only replacements: a semicolon stays above code 32 and a line break at or below it,
        // so the ends trimmed are those of the raw text, and only what lies between can change.
        const QStringView trimmed = TrimmedView(raw);
        const char16_t* begin = trimmed.utf16();
        const char16_t* end = begin + trimmed.size();
        const unsigned kinds = KindsToClean(keepLineBreaks);
        const auto replaced = [kinds](char16_t c) { return IsOfKind(c, kinds); };
        const char16_t* at = std::find_if(std::max(begin, data + first), end, replaced);
        if (at == end)
            return trimmed;
        owned = trimmed.toString();
        ReplaceFrom(owned, at - begin, keepLineBreaks);
        errors.appendJoined({u"Info: Ungültige Eingabedaten in:", raw, u"->", owned});
        return owned;
    }
    owned = CleanFrom(raw.toString(), first, keepLineBreaks, errors);
    return owned;
}

QString KeepLettersAndDigits(const QString& text)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype first = 0;
    while (first < n && IsAsciiLetterOrDigit(data[first]))
        ++first;
    if (first == n)
        return text;

    QString result;
    result.reserve(n - 1);
    result.append(QStringView(data, first));
    for (qsizetype i = first + 1; i < n; ++i) {
        if (IsAsciiLetterOrDigit(data[i]))
            result.append(QChar(data[i]));
    }
    return result;
}

long double ParseMoney(QStringView text, LineSink& errors)
{
    if (text.isEmpty())
        return 0;
    const QChar separator = DecimalSeparator();
    double value = 0;
    if (ReadFloat(text, separator, value))
        return RoundToHundredths(value);

    errors.appendLine(u"Info Money (Nur Zahl erwartet) . -> , : "_s + text.toString());
    const QString replaced = ReplaceChar(u'.', u',', text.toString());
    if (ReadFloat(replaced, separator, value))
        return RoundToHundredths(value);
    // kept as designed: original text
    errors.appendLine(u"Error Money (Nur Zahl erwartet) . -> , fehlgeschlagen : "_s + replaced);
    return 0;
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
    constexpr std::uint64_t limitPositive = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t limit = negative ? limitPositive + 1 : limitPositive;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int digit = HexDigit(text[i].unicode());
        if (digit < 0 || digit >= base)
            return std::nullopt;
        if (magnitude > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
    }
    if (!negative)
        return std::int64_t(magnitude);
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
}

std::int64_t ReadInt64(QStringView text, std::int64_t defaultValue)
{
    return ParseWholeNumber(text).value_or(defaultValue);
}

std::int32_t ReadInt32(QStringView text, std::int32_t defaultValue)
{
    const std::optional<std::int64_t> value = ParseWholeNumber(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return defaultValue;
    return std::int32_t(*value);
}

} // namespace zz
