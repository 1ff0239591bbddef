/*
 * Turns one parsed worksheet cell into the text shown to the user. CellText picks the rule by the
 * cell's kind and returns a QString; AppendCellText has shortcuts for shared strings and plain
 * decimals that write straight into a UTF-16 buffer, and hands the rest to CellText, so both must
 * give the same text. Numbers are tried first as digit strings and go through a double only when
 * that is refused. The functions hold no state of their own: shared strings, date styles and the
 * date system come in through the context, which has to be filled before any cell is converted.
 */
#include "import/xlsx/XlsxCellText.h"

#include "support/Locale.h"
#include "support/Numbers.h"
#include "support/Simd.h"
#include "support/Utf8.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QTime>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

std::string_view Trimmed(std::string_view text)
{
    // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be
    // negative there, compare as less than a blank and be cut off. Control characters such as tab
    // and line feed count as blanks.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// The index a shared-string cell holds: decimal digits, blanks around them; nothing else.
std::optional<std::size_t> SharedStringIndex(std::string_view value)
{
    const std::string_view text = Trimmed(value);
    std::size_t index = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), index);
    // Demanding that the whole text was consumed rejects "12x" and "1.0"; a number too large for
    // size_t comes back as an error code, not as a wrapped index.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return index;
}

std::optional<double> ParseNumber(std::string_view text)
{
    text = Trimmed(text);
    // std::from_chars takes no leading plus sign, so it is removed here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which are no cell values; isfinite turns them away.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A cell's text: a U+FEFF at its start is a character of the cell, kept as the CSV reader keeps
// it (QString::fromUtf8 alone takes it for a byte-order mark and drops it).
QString FromUtf8(std::string_view text)
{
    // One mark is taken off per call and the rest goes through the same check, because a second
    // mark directly behind it would otherwise be dropped by Qt.
    if (text.starts_with(kByteOrderMark))
        return QChar(u'\uFEFF') + FromUtf8(text.substr(kByteOrderMark.size()));
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString FormatDateTime(const QDate& date, const QTime& time)
{
    QString text = date.toString(ShortDateFormatLongYear());
    // Midnight is not shown, so a serial without a fraction and a date without a time both give
    // the bare date. Fractions of a second are left out.
    if (time.isValid() && time != QTime(0, 0))
        text += u' ' + time.toString(u"HH:mm:ss"_s);
    return text;
}

// An ISO 8601 date, date and time, or time of a "d" cell.
std::optional<QString> FormatIsoDate(std::string_view raw)
{
    const QString text = FromUtf8(Trimmed(raw));
    if (text.contains(u'T')) {
        const QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (dateTime.isValid())
            return FormatDateTime(dateTime.date(), dateTime.time());
    }
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return FormatDateTime(date, QTime());
    const QTime time = QTime::fromString(text, Qt::ISODateWithMs);
    // A time alone gets the day that FormatSerialDate gives to serial 0, so "12:00:00" reads the
    // same as the serial 0.5 in the 1900 system.
    if (time.isValid())
        return FormatDateTime(QDate(1899, 12, 30), time);
    return std::nullopt;
}

} // namespace

namespace {

// The digits of a plain decimal ("-12.50") as the general format shows them ("-12,5"), appended
// to `out`; false, with `out` unchanged, for any other text or one that needs rounding.
bool AppendPlainDecimal(std::string_view text, std::u16string& out)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return false;
    for (const std::string_view part : {whole, fraction}) {
        for (const char c : part) {
            if (c < '0' || c > '9')
                return false;
        }
    }
    // Zeros that carry no value go before the digits are counted: "0012.50" becomes 12 and 5,
    // three significant digits.
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    std::size_t leadingFractionZeros = 0;
    if (whole.empty()) {
        while (leadingFractionZeros < fraction.size() && fraction[leadingFractionZeros] == '0')
            ++leadingFractionZeros;
        if (leadingFractionZeros == fraction.size()) {
            // Nothing but zeros is left, and the sign is dropped with them: "-0.00" gives "0".
            out.push_back(u'0');
            return true;
        }
        // "0.00001" has four zeros after the point and is written out; "0.000001" has five and is
        // left to the general format.
        if (leadingFractionZeros > 4)
            return false;
    }
    const std::size_t significant =
        whole.empty() ? fraction.size() - leadingFractionZeros : whole.size() + fraction.size();
    // Up to 15 digits can be copied as they stand; more need rounding. This is the last refusal,
    // and nothing has been appended before it, which AppendCellText relies on when it falls back
    // to CellText.
    if (significant > 15 || whole.size() > 15)
        return false;
    if (negative)
        out.push_back(u'-');
    if (whole.empty())
        out.push_back(u'0');
    else
        out.append(whole.begin(), whole.end());
    if (!fraction.empty()) {
        out.push_back(DecimalSeparator().unicode());
        out.append(fraction.begin(), fraction.end());
    }
    return true;
}

// Decodes UTF-8 as FromUtf8 does (a U+FEFF at the start kept). ASCII, and two- and three-byte sequences of
// characters in the BMP (umlauts, the euro sign), are decoded here, several times faster than by
// Qt's general decoder; from the first other sequence on (four bytes, or anything malformed) the
// rest goes to Qt's decoder, which starts clean there as it would be after a whole character.
void AppendDecodedUtf8(std::u16string& out, std::string_view utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    const std::size_t start = out.size();
    out.resize(start + std::size_t(end - p)); // never more code units than bytes
    char16_t* o = out.data() + start;
    while (p < end) {
        if (end - p >= 16) {
            // Sixteen bytes widened at once (there is room for a code unit per byte).
            const int ascii = simd::WidenAscii16(p, o);
            // With fewer than 16 ASCII characters at least one byte is left, so the decoding below
            // still has input; the remaining length is measured anew for the next block.
            o += ascii;
            p += ascii;
            if (ascii == 16)
                continue;
        }
        if (end - p >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, p, sizeof eight);
            // A byte outside ASCII has its top bit set, so one mask tests all eight.
            if ((eight & 0x8080808080808080ull) == 0) {
                for (int i = 0; i < 8; ++i)
                    o[i] = char16_t(p[i]);
                o += 8;
                p += 8;
                continue;
            }
        }
        char32_t c = 0;
        const int length = DecodeUtf8(p, end, c);
        if (length == 0 || length == 4)
            break; // malformed, or a pair to make: Qt's decoder says what it is
        *o++ = char16_t(c);
        p += length;
    }
    // Cuts off the unused units before Qt's decoder appends behind them; p still points at the
    // first sequence not decoded.
    out.resize(std::size_t(o - out.data()));
    if (p == end)
        return;

    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const std::size_t restAt = out.size();
    const auto restBytes = qsizetype(end - p);
    // requiredSpace is an upper bound; the string is cut to what was really written afterwards.
    out.resize(restAt + std::size_t(decoder.requiredSpace(restBytes)));
    auto* begin = reinterpret_cast<QChar*>(out.data() + restAt);
    const QChar* restEnd = decoder.appendToBuffer(begin, QByteArrayView(p, restBytes));
    out.resize(restAt + std::size_t(restEnd - begin));
}

} // namespace

std::optional<QString> FormatPlainDecimal(std::string_view text)
{
    std::u16string out;
    if (!AppendPlainDecimal(text, out))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(out.data()), qsizetype(out.size()));
}

namespace {

[[noreturn]] void Damaged(const QString& cause)
{
    // XlsxCellSource puts the cause behind "Die Zelle B3" and adds the full stop, so a cause
    // starts with its verb and ends without punctuation.
    throw XlsxFailure(cause);
}

} // namespace

QString CellReference(int column, int row)
{
    QString letters;
    // Letters count from 1 with no zero digit, hence the c - 1 in both places. Column 27 starts
    // with c = 28: 27 % 26 gives B, 27 / 26 leaves 1, which gives A, so "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

std::optional<QString> FormatSerialDate(double serial, bool date1904)
{
    // Written as a negation so that NaN is refused too. The upper bound also keeps the later
    // conversion to an integer in range.
    if (!(serial >= 0) || serial >= 2958466)
        return std::nullopt;
    double days = std::floor(serial);
    long long seconds = std::llround((serial - days) * 86400.0);
    // Rounding can fill up the day: 45000.999999 gives 86400 seconds, which QTime would wrap to
    // midnight of the same day. The carry makes it day 45001, and it has to come before the choice
    // of the starting date below.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(qint64(days));
    } else if (days >= 61 || days == 0) {
        // Serial 61 is 1 March 1900 counted from 30 December 1899, while serial 59 is 28 February
        // counted from the 31st.
        date = QDate(1899, 12, 30).addDays(qint64(days));
    } else {
        // Before 1 March 1900 the serials count a 29 February 1900 that never was.
        date = QDate(1899, 12, 31).addDays(qint64(days));
    }
    // Needed besides the first check: the 1904 system starts later, so large serials pass 9999
    // there, and the carry can push the last day over as well.
    if (!date.isValid() || date.year() > 9999)
        return std::nullopt;
    return FormatDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

QString CellText(const SheetCell& cell, const CellContext& context)
{
    switch (cell.kind) {
    case CellKind::SharedString: {
        const std::optional<std::size_t> read = SharedStringIndex(cell.value);
        if (!read)
            Damaged(u"nennt keinen gültigen gemeinsamen Text"_s);
        const std::size_t index = *read;
        // Without a table the size is 0, so every index counts as damage.
        const std::size_t size = context.strings ? context.strings->size() : 0;
        if (index >= size)
            Damaged(u"nennt den gemeinsamen Text %1, es gibt nur %2"_s.arg(index).arg(size));
        return FromUtf8(context.strings->at(index));
    }
    case CellKind::InlineString:
    case CellKind::FormulaString: {
        std::string decoded;
        AppendUnescaped(decoded, cell.value);
        return FromUtf8(decoded);
    }
    case CellKind::Boolean: {
        const std::string_view text = Trimmed(cell.value);
        if (text.empty())
            return {};
        return text == "0" || text == "false" ? u"False"_s : u"True"_s;
    }
    case CellKind::Error:
        return {};
    case CellKind::Date: {
        if (Trimmed(cell.value).empty())
            return {};
        if (auto text = FormatIsoDate(cell.value))
            return *text;
        Damaged(u"enthält kein gültiges Datum"_s);
    }
    case CellKind::Number:
        break;
    }
    const std::string_view raw = Trimmed(cell.value);
    if (raw.empty())
        return {};
    // A style index that is negative or beyond the table means no date format, not damage.
    // AppendCellText makes the same test; if the two differed, a date could come out as its bare
    // serial there.
    const bool dateStyle = context.dateStyles && cell.style >= 0 &&
                           std::size_t(cell.style) < context.dateStyles->size() &&
                           (*context.dateStyles)[std::size_t(cell.style)];
    if (!dateStyle) {
        if (auto text = FormatPlainDecimal(raw))
            return *text;
    }
    // Reached by date cells and by texts the digit path refuses, such as "1.5E3", "+5" or one with
    // 17 digits.
    const std::optional<double> value = ParseNumber(raw);
    if (!value)
        Damaged(u"enthält keine gültige Zahl"_s);
    if (dateStyle) {
        if (auto text = FormatSerialDate(*value, context.date1904))
            return *text;
    }
    // A date-styled number outside the date range, such as -3, ends here too and is shown as a
    // number.
    return FormatGeneral(static_cast<long double>(*value));
}

void AppendCellText(const SheetCell& cell, const CellContext& context, std::u16string& out)
{
    if (cell.kind == CellKind::SharedString) {
        const std::optional<std::size_t> index = SharedStringIndex(cell.value);
        const std::size_t size = context.strings ? context.strings->size() : 0;
        // A bad index is not reported here: it falls through to CellText, which throws before
        // anything is appended to out.
        if (index && *index < size) {
            AppendDecodedUtf8(out, context.strings->at(*index));
            return;
        }
    } else if (cell.kind == CellKind::Number) {
        const std::string_view raw = Trimmed(cell.value);
        if (raw.empty())
            return;
        const bool dateStyle = context.dateStyles && cell.style >= 0 &&
                               std::size_t(cell.style) < context.dateStyles->size() &&
                               (*context.dateStyles)[std::size_t(cell.style)];
        if (!dateStyle && AppendPlainDecimal(raw, out))
            return;
    }
    // Everything else, damage included, the way CellText gives it.
    const QString text = CellText(cell, context);
    out.append(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size()));
}

} // namespace zz
