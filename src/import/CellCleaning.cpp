#include "import/CellCleaning.h"

#include "support/Locale.h"
#include "support/Numbers.h"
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

// To whole hundredths, an exact half to the even neighbour (the default rounding mode).
double RoundToHundredths(double value)
{
    // rint rounds as nearbyint does, only without keeping the inexact flag, and far faster.
    const long double hundredths = std::rint(static_cast<long double>(value) * 100.0L);
    return static_cast<double>(hundredths / 100.0L);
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
inline qsizetype FirstToClean(QStringView raw, bool keepLineBreaks)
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
    // The last few are looked at as the end of the last eight, where there are eight.
    if (first < n && first + 8 > n && n >= 8 && !simd::AnyToClean8(data + n - 8, keepLineBreaks))
        return n;
    while (first < n && !IsOfKind(data[first], kinds))
        ++first;
    return first;
}

// Semicolons to commas and, unless they are kept, line breaks to blanks, from `first` on.
void ReplaceFrom(QString& text, qsizetype first, bool keepLineBreaks)
{
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const qsizetype n = text.size();
    qsizetype i = first;
    while (i < n) {
        // Long texts with a few semicolons: blocks of eight with nothing to change are passed over.
        if (n - i >= 8 && !simd::AnyToClean8(out + i, keepLineBreaks)) {
            i += 8;
            continue;
        }
        for (const qsizetype blockEnd = std::min(i + 8, n); i < blockEnd; ++i) {
            if (out[i] == u';')
                out[i] = u',';
            else if (!keepLineBreaks && IsLineBreak(out[i]))
                out[i] = u' ';
        }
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

namespace {

// The view form from `first` on, where something beyond trimming has to change.
Q_NEVER_INLINE QStringView CleanViewFrom(QStringView raw, qsizetype first, bool keepLineBreaks,
                                         LineSink& errors, QString& owned)
{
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

} // namespace

QStringView CleanCellText(QStringView raw, bool keepLineBreaks, LineSink& errors, QString& owned)
{
    // Most cells need nothing beyond trimming: that path stays short.
    const qsizetype first = FirstToClean(raw, keepLineBreaks);
    if (first == raw.size())
        return TrimmedView(raw);
    return CleanViewFrom(raw, first, keepLineBreaks, errors, owned);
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

std::optional<QString> WithoutGrouping(QStringView text, QChar decimalSeparator)
{
    char16_t group = 0;
    if (decimalSeparator == u',')
        group = u'.';
    else if (decimalSeparator == u'.')
        group = u',';
    else
        return std::nullopt;
    const char16_t decimal = decimalSeparator.unicode();
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };

    qsizetype i = 0;
    while (i < n && p[i] == u' ')
        ++i;
    if (i < n && (p[i] == u'-' || p[i] == u'+'))
        ++i;
    const qsizetype digitsFrom = i;
    while (i < n && isDigit(p[i]))
        ++i;
    const qsizetype first = i - digitsFrom;
    if (first < 1 || first > 3)
        return std::nullopt;
    // Every further group: the group separator and exactly three digits.
    int groups = 0;
    while (i + 3 < n && p[i] == group && isDigit(p[i + 1]) && isDigit(p[i + 2]) && isDigit(p[i + 3]) &&
           (i + 4 == n || !isDigit(p[i + 4]))) {
        i += 4;
        ++groups;
    }
    bool fraction = false;
    if (i < n && p[i] == decimal) {
        const qsizetype fractionFrom = ++i;
        while (i < n && isDigit(p[i]))
            ++i;
        if (i == fractionFrom)
            return std::nullopt;
        fraction = true;
    }
    while (i < n && p[i] == u' ')
        ++i;
    if (i != n || groups == 0 || (!fraction && groups < 2))
        return std::nullopt;

    QString plain;
    plain.reserve(n - groups);
    for (qsizetype k = 0; k < n; ++k) {
        if (p[k] != group)
            plain.append(QChar(p[k]));
    }
    return plain;
}

QString DiscountText(QStringView text)
{
    QStringView number = text;
    if (number.endsWith(u'%')) {
        number.chop(1);
        while (!number.isEmpty() && (number.back() == u' ' || number.back() == u'\u00A0'))
            number.chop(1);
    }
    // Most discounts are a few digits: a group separator is looked for only where there is a
    // point or a comma at all.
    const auto separator = [](QChar c) { return c == u'.' || c == u','; };
    if (std::any_of(number.begin(), number.end(), separator)) {
        const QChar decimal = DecimalSeparator();
        const QChar group = decimal == u',' ? u'.' : u',';
        if (number.contains(group)) {
            if (std::optional<QString> plain = WithoutGrouping(number, decimal))
                return *plain;
        }
    }
    return number.toString();
}

long double ParseMoney(QStringView text, LineSink& errors)
{
    if (text.isEmpty())
        return 0;
    const QChar separator = DecimalSeparator();
    double value = 0;
    if (ReadLocaleDouble(text, separator, value))
        return RoundToHundredths(value);
    if (const std::optional<QString> plain = WithoutGrouping(text, separator)) {
        if (ReadLocaleDouble(*plain, separator, value))
            return RoundToHundredths(value);
    }

    errors.appendLine(u"Info Money (Nur Zahl erwartet) . -> , : "_s + text.toString());
    const QString replaced = ReplaceChar(u'.', u',', text.toString());
    if (ReadLocaleDouble(replaced, separator, value))
        return RoundToHundredths(value);
    // kept as designed: original text
    errors.appendLine(u"Error Money (Nur Zahl erwartet) . -> , fehlgeschlagen : "_s + replaced);
    return 0;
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
