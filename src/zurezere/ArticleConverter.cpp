#include "zurezere/ArticleConverter.h"

#include "support/Cp1252.h"
#include "zurezere/TextShaping.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zz {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kDesignationWidth = 40;
constexpr qsizetype kDesignationOverflow = 255;
constexpr qsizetype kAutoLongTextFrom = 80;

// The builder of the records, reused from record to record.
LineBuilder& RecordLine()
{
    thread_local LineBuilder line;
    line.clear();
    return line;
}

// The string a group record is put together in before it is looked for, reused from article
// to article: emptied, it keeps its room.
QString& GroupRecord()
{
    thread_local QString record;
    record.resize(0);
    return record;
}

// The characters of a fixed text in `text`, without a string of their own: strings that are
// reused from article to article keep their room.
template <int N> void AppendFixed(QString& text, const FixedText<N>& fixed)
{
    const qsizetype at = text.size();
    text.resize(at + fixed.size());
    char16_t* out = reinterpret_cast<char16_t*>(text.data()) + at;
    for (int i = 0; i < fixed.size(); ++i)
        out[i] = FromCp1252Char(static_cast<unsigned char>(fixed.data()[i]));
}

template <int N> void AssignFixed(QString& text, const FixedText<N>& fixed)
{
    text.resize(0);
    AppendFixed(text, fixed);
}

template <int N> LineBuilder& operator<<(LineBuilder& line, const FixedText<N>& text)
{
    return line.appendCp1252(text.data(), text.size());
}

// A record field holds a whole number of at most 15 digits: hundredths of a price, hundredths of
// a percent, or a graduated price in the general number format. Beyond 15 digits a
// double-precision amount carries no digit of its own, and the general format turns to
// exponent form, which no trade program reads as an amount.
constexpr long double kFieldLimit = 1e15L;

// The amount's whole number for its field, or std::nullopt when it needs more than 15 digits.
std::optional<std::int64_t> FieldNumber(long double scaled)
{
    const std::optional<std::int64_t> value = RoundHalfEven(scaled);
    if (!value || *value <= -static_cast<std::int64_t>(kFieldLimit) ||
        *value >= static_cast<std::int64_t>(kFieldLimit))
        return std::nullopt;
    return value;
}

// True when the general number format writes the value without an exponent: below 1E15 once
// rounded to 15 significant digits (a half rounds to the even neighbour, 1E15).
bool FitsGeneralField(long double value)
{
    return std::fabs(value) < kFieldLimit - 0.5L;
}

// The one message for every amount too large for its field; the article goes on without it.
void ReportTooLarge(Views& views, const TMaterial& m, const QString& amount, long double value,
                    const QString& unit = QString())
{
    GeneralText text;
    QString line = u"Error Betrag zu groß für sein Feld: "_s;
    if (m.Row > 0)
        line += u"Zeile "_s + QString::number(m.Row) + u", "_s;
    line += u"Artikel "_s + m.ArtikelNr.toString() + u", "_s + amount + u' ' +
            FormatGeneral(value, text).toString() + unit + u" wird weggelassen"_s;
    views.RichEdit_Error.append(line);
}

// 11. One graduated price: a Z record when the quantity and the price are both not 0. A price
//     too large for its field is left out with its record.
void WriteStaffelRecord(RunContext& run, const TMaterial& m, std::size_t slot)
{
    const long double quantity = m.Staffel[slot].Menge;
    const long double preis = m.Staffel[slot].Preis;
    if (quantity == 0 || preis == 0)
        return;
    if (!FitsGeneralField(preis)) {
        ReportTooLarge(run.views, m, u"Staffelpreis"_s + QString::number(slot + 1), preis);
        return;
    }
    LineBuilder& line = RecordLine();
    GeneralText priceText;
    GeneralText quantityText;
    line << "Z;N;" << m.ArtikelNr << ";1;1;1;;1;" << FormatGeneral(preis, priceText) << ";"
         << FormatGeneral(quantity, quantityText) << ";;";
    run.views.Data.append(line);
}

// True when the text holds two blanks in a row.
bool HasDoubleBlank(const QString& text)
{
    // Four code units at a time, without a branch per character (blanks are frequent): the top
    // bit of each 16-bit lane marks a blank, exactly (the lanes never carry into each other).
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    constexpr std::uint64_t kBlanks = 0x0020002000200020ull;
    constexpr std::uint64_t kLow = 0x7FFF7FFF7FFF7FFFull;
    constexpr std::uint64_t kTop = 0x8000800080008000ull;
    std::uint64_t previous = 0; // the top lane of the previous four, as marked
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t four;
        std::memcpy(&four, p + i, sizeof four);
        const std::uint64_t x = four ^ kBlanks;
        const std::uint64_t blank = ~(((x & kLow) + kLow) | x) & kTop;
        if ((blank & (blank << 16)) != 0 || ((previous >> 63) & (blank >> 15) & 1) != 0)
            return true;
        previous = blank;
    }
    for (qsizetype k = std::max<qsizetype>(i, 1); k < n; ++k) {
        if (p[k] == u' ' && p[k - 1] == u' ')
            return true;
    }
    return false;
}

// The long text reduced to lines: blanks collapsed and wrapped at 40 columns, or, with the wrap
// switched off, the cell's own lines; runs of blank lines become one (the last line stays).
// The lines are views into `shaped`, which holds the text they were cut from.
void LongTextLines(const QString& langtext, bool noWrap, QString& shaped, std::vector<QStringView>& lines)
{
    shaped = langtext;
    if (!noWrap) {
        if (HasDoubleBlank(shaped)) {
            shaped = ReplaceEvery(u"    "_s, u" "_s, shaped);
            shaped = ReplaceEvery(u"  "_s, u" "_s, shaped);
        }
        shaped = WrapLongText(TrimmedView(shaped));
    }
    SplitLines(shaped, lines);
    if (lines.size() < 3)
        return;

    std::size_t kept = 1;
    bool previousBlank = TrimmedView(lines.front()).isEmpty();
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const bool blank = TrimmedView(lines[i]).isEmpty();
        if (blank && previousBlank)
            continue;
        lines[kept++] = lines[i];
        previousBlank = blank;
    }
    lines[kept++] = lines.back();
    lines.resize(kept);
}

void WriteLongText(RunContext& run, const std::vector<QStringView>& lines, std::int64_t key)
{
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const QStringView second = i + 1 < lines.size() ? TrimmedView(lines[i + 1]) : QStringView();
        LineBuilder& line = RecordLine();
        line << "T;N;" << key << ";;" << std::int64_t(i + 1) << ";;" << TrimmedView(lines[i]) << ";"
             << std::int64_t(i + 2) << ";;" << second << ";";
        run.views.Data.append(line);
    }
}

} // namespace

bool HasLineStartingWith(const QString& text, const LineList& view)
{
    return view.hasLineStartingWith(text);
}

namespace {

// 1. Main product group: the run's, unless the article names one with a description.
void WriteMainGroup(TMaterial& m, const RunValues& values, Views& views, QString& mainGroup)
{
    if (m.HWGBezeichnung.isEmpty()) {
        mainGroup = values.Hauptwarengruppe;
        return;
    }
    if (m.HWG.isEmpty())
        m.HWG = m.HWGBezeichnung.toString().left(3);
    AssignFixed(mainGroup, m.HWG);
    QString& record = GroupRecord();
    record += u"S;;"_s;
    record += mainGroup;
    record += u';';
    AppendFixed(record, m.HWGBezeichnung);
    record += u";;;"_s;
    if (!HasLineStartingWith(record, views.Waren))
        views.Waren.append(record);
}

// 2. Product group, written once per main group and code.
void WriteProductGroup(TMaterial& m, const RunValues& values, Views& views, const QString& mainGroup,
                       QString& warengruppe)
{
    if (m.WGBezeichnung.isEmpty())
        m.WGBezeichnung = values.WarengruppenBezeichnung.left(40);
    if (m.WG.isEmpty())
        m.WG = m.WGBezeichnung.toString().left(4);
    if (m.WGBezeichnung.isEmpty())
        m.WGBezeichnung = m.WG.toString();
    AssignFixed(warengruppe, m.WG);
    QString& record = GroupRecord();
    record += u"S;;"_s;
    record += mainGroup;
    record += u";;"_s;
    record += warengruppe;
    record += u';';
    if (!HasLineStartingWith(record, views.Waren)) {
        AppendFixed(record, m.WGBezeichnung);
        record += u';';
        views.Waren.append(record);
    }
}

// 3. List-price divisor; a divisor that gives no number (0) leaves the price as it is.
void DivideListPrice(TMaterial& m, const RunValues& values)
{
    if (values.FaktorLP100 != 1.0) {
        const long double divided = m.Listenpreis / static_cast<long double>(values.FaktorLP100);
        if (values.FaktorLP100 != 0.0 && std::isfinite(divided))
            m.Listenpreis = divided;
    }
}

// 4. A designation too long for its field is cut after its last blank, comma or semicolon
//    among the first 40 characters; the rest goes to the second designation.
// 5. A long designation doubles as the long text when the article has none.
void FitDesignation(TMaterial& m, Views& views)
{
    const QString fullDesignation = m.Bezeichnung1;
    if (fullDesignation.size() > kDesignationWidth) {
        for (qsizetype p = kDesignationWidth; p >= 1; --p) {
            const QChar c = fullDesignation.at(p - 1);
            if (c == u' ' || c == u',' || c == u';') {
                m.Bezeichnung1 = fullDesignation.left(p);
                m.Bezeichnung2 += QStringView(fullDesignation).mid(p, kDesignationOverflow);
                break;
            }
        }
    }
    if (m.Langtext.isEmpty() && fullDesignation.size() > kAutoLongTextFrom) {
        m.Langtext = fullDesignation;
        views.RichEdit_Error.append(u"Info: Langtext automatisch erzeugt"_s + fullDesignation);
    }
}

// 6. Long text as T records, keyed by the article's number in the run.
void WriteLongTextRecords(RunContext& run, TMaterial& m, std::int64_t longTextKey)
{
    m.Textkennzeichen = u'0';
    if (!TrimmedView(m.Langtext).isEmpty()) {
        QString shaped;
        std::vector<QStringView> lines;
        LongTextLines(m.Langtext, run.settings.CB_NOWRAP, shaped, lines);
        WriteLongText(run, lines, longTextKey);
        m.Textkennzeichen = u'3';
    }
}

// The prices of the A and P records in hundredths, both fitting their field.
struct ArticlePrices {
    std::int64_t kunde = 0;
    std::int64_t liste = 0;
};

// 7. (before) A customer or list price too large for its field is left out: the article goes on
//    as if its cell had been empty.
ArticlePrices FitPrices(TMaterial& m, Views& views)
{
    ArticlePrices prices;
    if (m.Kundenpreis != 0) {
        if (const std::optional<std::int64_t> kunde = FieldNumber(m.Kundenpreis * 100.0L)) {
            prices.kunde = *kunde;
        } else {
            ReportTooLarge(views, m, u"Kundenpreis"_s, m.Kundenpreis);
            m.Kundenpreis = 0;
        }
    }
    if (m.Listenpreis != 0) {
        if (const std::optional<std::int64_t> liste = FieldNumber(m.Listenpreis * 100.0L)) {
            prices.liste = *liste;
        } else {
            ReportTooLarge(views, m, u"Listenpreis"_s, m.Listenpreis);
            m.Listenpreis = 0;
        }
    }
    return prices;
}

struct ArticlePrice {
    char16_t mark = u'2';
    std::int64_t hundredths = 0;
};

// 7. Price of the A record: the customer price, else the list price.
ArticlePrice PriceOf(const TMaterial& m, const ArticlePrices& prices)
{
    ArticlePrice price;
    if (m.Kundenpreis != 0) {
        price.hundredths = prices.kunde;
    } else if (m.Listenpreis != 0) {
        price.mark = u'1';
        price.hundredths = prices.liste;
    }
    return price;
}

// 8. P record: list price and the discount in hundredths of a percent. A discount too large for
//    its field leaves the record out, as the record says nothing without it.
void WritePriceRecord(const TMaterial& m, const ArticlePrices& prices, Views& views)
{
    if (m.Kundenpreis == 0 || m.Listenpreis == 0)
        return;
    const long double discount = 1.0L - m.Kundenpreis / m.Listenpreis;
    const std::optional<std::int64_t> rounded = FieldNumber(discount * 10000.0L);
    if (!rounded) {
        ReportTooLarge(views, m, u"Rabatt"_s, discount * 100.0L, u" %"_s);
        return;
    }
    GeneralText discountText;
    LineBuilder& p = RecordLine();
    p << "P;A;" << m.ArtikelNr << ";1;" << prices.liste << ";1;"
      << FormatGeneral(static_cast<long double>(*rounded), discountText) << ";;;;;;;;;;;;;;;;;;;;;;;;";
    views.Preise.append(p);
}

// 9. A record (another view than the P record): up to the main group, then the long-text
//    key, or a blank without long text.
void WriteArticleRecord(const TMaterial& m, Views& views, const ArticlePrice& price,
                        const QString& rabattgruppe, const QString& mainGroup, std::int64_t longTextKey)
{
    LineBuilder& a = RecordLine();
    a << "A;N;" << m.ArtikelNr << ";" << m.Textkennzeichen;
    if (m.Bezeichnung2.isEmpty())
        a << "1;" << m.Bezeichnung1 << ";;";
    else
        a << "0;" << m.Bezeichnung1 << ";" << m.Bezeichnung2 << ";";
    a << price.mark << ";0;" << m.ME << ";" << price.hundredths << ";" << rabattgruppe << ";" << mainGroup
      << ";";
    if (m.Textkennzeichen == u'0')
        a << " ;";
    else
        a << longTextKey << ";";
    views.Data.append(a);
}

// 10. B record.
void WriteBasicRecord(const TMaterial& m, Views& views, const QString& warengruppe)
{
    LineBuilder& b = RecordLine();
    b << "B;N;" << m.ArtikelNr << ";" << m.Matchcode << ";;;;;;" << m.EAN << ";;" << warengruppe << ";0;"
      << std::int64_t(m.VPE) << ";;;";
    views.Data.append(b);
}

// 12. Discount group, written once per code with the discount of its first article.
void WriteDiscountGroup(RunContext& run, TMaterial& m, const QString& rabattgruppe)
{
    if (m.RabattgruppenBez.isEmpty())
        return;
    Views& views = run.views;
    const std::optional<long double> number = ReadLocaleNumber(m.Rabatt);
    const std::optional<std::int64_t> discount =
        number ? RoundHalfEven(*number * 100.0L) : std::optional<std::int64_t>();
    if (!discount) {
        // kept as designed: original text
        views.RichEdit_Error.append(u"Error Rabatttberechnung"_s);
        return;
    }
    m.Rabatt = QString::number(*discount);
    QString& r = GroupRecord();
    r += u"R;;"_s;
    r += rabattgruppe;
    r += u";1;"_s;
    if (!HasLineStartingWith(r, views.Rabatte)) {
        r += m.Rabatt;
        r += u';';
        r += m.RabattgruppenBez.toString();
        r += u';';
        views.Rabatte.append(r);
        run.reporter.processEvents();
    }
}

// 13. Progress.
void CountArticle(RunContext& run)
{
    RunValues& values = run.values;
    values.ArticleCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(values.ArticleCount) + 1u);
    if (values.ArticleCount % 100 == 0) {
        run.reporter.setStatusText(0, QString::number(values.ArticleCount) + u" / "_s);
        run.reporter.processEvents();
    }
}

} // namespace

void ConvertArticle(RunContext& run, const TMaterial& article)
{
    TMaterial m = article;
    // Reused from article to article: they keep their room.
    thread_local QString mainGroup;
    thread_local QString warengruppe;
    thread_local QString rabattgruppe;
    WriteMainGroup(m, run.values, run.views, mainGroup);
    WriteProductGroup(m, run.values, run.views, mainGroup, warengruppe);
    DivideListPrice(m, run.values);
    FitDesignation(m, run.views);
    const std::int64_t longTextKey = run.values.ArticleCount;
    WriteLongTextRecords(run, m, longTextKey);
    if (m.ME.isEmpty())
        m.ME = run.values.Mengeneinheit.left(4);
    AssignFixed(rabattgruppe, m.Rabattgruppe);
    const ArticlePrices prices = FitPrices(m, run.views);
    const ArticlePrice price = PriceOf(m, prices);
    WritePriceRecord(m, prices, run.views);
    WriteArticleRecord(m, run.views, price, rabattgruppe, mainGroup, longTextKey);
    WriteBasicRecord(m, run.views, warengruppe);
    // 11. Graduated prices.
    for (std::size_t slot = 0; slot < m.Staffel.size(); ++slot)
        WriteStaffelRecord(run, m, slot);
    WriteDiscountGroup(run, m, rabattgruppe);
    CountArticle(run);
}

} // namespace zz
