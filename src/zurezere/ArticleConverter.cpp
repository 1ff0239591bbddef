#include "zurezere/ArticleConverter.h"

#include "support/Error.h"
#include "zurezere/TextShaping.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace zz {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kDesignationWidth = 40;
constexpr qsizetype kDesignationOverflow = 255;
constexpr qsizetype kAutoLongTextFrom = 80;

// One graduated price: a Z record when the quantity and the price are both not 0.
void WriteStaffelRecord(RunContext& run, const QString& artikelNr, std::int32_t menge, long double preis)
{
    const long double quantity = menge;
    if (quantity == 0 || preis == 0)
        return;
    const QString price = FormatGeneral(preis);
    const QString amount = FormatGeneral(quantity);
    QString record;
    record.reserve(20 + artikelNr.size() + price.size() + amount.size());
    record += u"Z;N;"_s;
    record += artikelNr;
    record += u";1;1;1;;1;"_s;
    record += price;
    record += u';';
    record += amount;
    record += u";;"_s;
    run.views.Data.append(record);
}

// True when the text holds two blanks in a row.
bool HasDoubleBlank(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 1; i < n; ++i) {
        if (p[i] == u' ' && p[i - 1] == u' ')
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
        shaped = WrapLongText(Trim(shaped));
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

void AppendNumber(QString& out, std::size_t number)
{
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
    out += QLatin1StringView(digits, written.ptr);
}

void WriteLongText(RunContext& run, const std::vector<QStringView>& lines, const QString& key)
{
    QString record;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const QStringView first = TrimmedView(lines[i]);
        const QStringView second = i + 1 < lines.size() ? TrimmedView(lines[i + 1]) : QStringView();
        record.resize(0); // keeps the room of the record before
        record.reserve(48 + key.size() + first.size() + second.size());
        record += u"T;N;"_s;
        record += key;
        record += u";;"_s;
        AppendNumber(record, i + 1);
        record += u";;"_s;
        record += first;
        record += u';';
        AppendNumber(record, i + 2);
        record += u";;"_s;
        record += second;
        record += u';';
        run.views.Data.append(record);
    }
}

} // namespace

bool HasLineStartingWith(const QString& text, const LineList& view)
{
    return view.hasLineStartingWith(text);
}

void ConvertArticle(RunContext& run, const TMaterial& article)
{
    TMaterial m = article;
    RunValues& values = run.values;
    Views& views = run.views;
    const QString artikelNr = m.ArtikelNr.toString();

    // 1. Main product group: the run's, unless the article names one with a description.
    QString mainGroup = values.Hauptwarengruppe;
    if (!m.HWGBezeichnung.isEmpty()) {
        const QString description = m.HWGBezeichnung.toString();
        if (m.HWG.isEmpty())
            m.HWG = description.left(3);
        mainGroup = m.HWG.toString();
        QString record;
        record.reserve(9 + mainGroup.size() + description.size());
        record += u"S;;"_s;
        record += mainGroup;
        record += u';';
        record += description;
        record += u";;;"_s;
        if (!HasLineStartingWith(record, views.Waren))
            views.Waren.append(record);
    }

    // 2. Product group, written once per main group and code.
    if (m.WGBezeichnung.isEmpty())
        m.WGBezeichnung = values.WarengruppenBezeichnung.left(40);
    if (m.WG.isEmpty())
        m.WG = m.WGBezeichnung.toString().left(4);
    if (m.WGBezeichnung.isEmpty())
        m.WGBezeichnung = m.WG.toString();
    const QString warengruppe = m.WG.toString();
    {
        QString record;
        record.reserve(10 + mainGroup.size() + warengruppe.size() + m.WGBezeichnung.size());
        record += u"S;;"_s;
        record += mainGroup;
        record += u";;"_s;
        record += warengruppe;
        record += u';';
        if (!HasLineStartingWith(record, views.Waren)) {
            record += m.WGBezeichnung.toString();
            record += u';';
            views.Waren.append(record);
        }
    }

    // 3. List-price divisor; a divisor that gives no number (0) leaves the price as it is.
    if (values.FaktorLP100 != 1.0) {
        const long double divided = m.Listenpreis / static_cast<long double>(values.FaktorLP100);
        if (values.FaktorLP100 != 0.0 && std::isfinite(divided))
            m.Listenpreis = divided;
    }

    // 4. A designation too long for its field is cut after its last blank, comma or semicolon
    //    among the first 40 characters; the rest goes to the second designation.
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

    // 5. A long designation doubles as the long text when the article has none.
    if (m.Langtext.isEmpty() && fullDesignation.size() > kAutoLongTextFrom) {
        m.Langtext = fullDesignation;
        views.RichEdit_Error.append(u"Info: Langtext automatisch erzeugt"_s + fullDesignation);
    }

    // 6. Long text as T records, keyed by the article's number in the run.
    const QString longTextKey = QString::number(values.ArticleCount);
    m.Textkennzeichen = u'0';
    if (!TrimmedView(m.Langtext).isEmpty()) {
        QString shaped;
        std::vector<QStringView> lines;
        LongTextLines(m.Langtext, run.settings.values().CB_NOWRAP, shaped, lines);
        WriteLongText(run, lines, longTextKey);
        m.Textkennzeichen = u'3';
    }

    // 7. A record up to the main group.
    if (m.ME.isEmpty())
        m.ME = values.Mengeneinheit.left(4);
    const QString rabattgruppe = m.Rabattgruppe.toString();
    auto hundredths = [&](long double amount) {
        const std::optional<QString> text = ToHundredths(amount);
        if (!text) {
            throw Error(u"Der Preis des Artikels %1 ist zu groß: er passt in Hundertsteln nicht in eine "
                        u"64-Bit-Ganzzahl."_s.arg(artikelNr));
        }
        return *text;
    };
    QString priceMark = u"2"_s;
    QString price = u"0"_s;
    if (m.Kundenpreis != 0) {
        price = hundredths(m.Kundenpreis);
    } else if (m.Listenpreis != 0) {
        priceMark = u"1"_s;
        price = hundredths(m.Listenpreis);
    }

    QString record;
    record.reserve(40 + artikelNr.size() + m.Bezeichnung1.size() + m.Bezeichnung2.size() + price.size() +
                   mainGroup.size() + longTextKey.size());
    record += u"A;N;"_s;
    record += artikelNr;
    record += u';';
    record += QChar(m.Textkennzeichen);
    if (m.Bezeichnung2.isEmpty()) {
        record += u"1;"_s;
        record += m.Bezeichnung1;
        record += u";;"_s;
    } else {
        record += u"0;"_s;
        record += m.Bezeichnung1;
        record += u';';
        record += m.Bezeichnung2;
        record += u';';
    }
    record += priceMark;
    record += u";0;"_s;
    record += m.ME.toString();
    record += u';';
    record += price;
    record += u';';
    record += rabattgruppe;
    record += u';';
    record += mainGroup;
    record += u';';

    // 8. P record: list price and the discount in hundredths of a percent.
    if (m.Kundenpreis != 0 && m.Listenpreis != 0) {
        const long double discount = 1.0L - m.Kundenpreis / m.Listenpreis;
        const std::optional<QString> listPrice = ToHundredths(m.Listenpreis);
        const std::optional<std::int64_t> rounded = RoundHalfEven(discount * 10000.0L);
        if (listPrice && rounded) {
            const QString discountText = FormatGeneral(static_cast<long double>(*rounded));
            QString p;
            p.reserve(40 + artikelNr.size() + listPrice->size() + discountText.size());
            p += u"P;A;"_s;
            p += artikelNr;
            p += u";1;"_s;
            p += *listPrice;
            p += u";1;"_s;
            p += discountText;
            p += u";;;;;;;;;;;;;;;;;;;;;;;;"_s;
            views.Preise.append(p);
        } else {
            views.RichEdit_Error.append(u"Error Berechnung Rabatt"_s);
        }
    }

    // 9. A record, end: the long-text key, or a blank without long text.
    if (m.Textkennzeichen == u'0') {
        record += u" ;"_s;
    } else {
        record += longTextKey;
        record += u';';
    }
    views.Data.append(record);

    // 10. B record.
    {
        const QString matchcode = m.Matchcode.toString();
        const QString ean = m.EAN.toString();
        const QString vpe = QString::number(m.VPE);
        QString b;
        b.reserve(30 + artikelNr.size() + matchcode.size() + ean.size() + warengruppe.size() + vpe.size());
        b += u"B;N;"_s;
        b += artikelNr;
        b += u';';
        b += matchcode;
        b += u";;;;;;"_s;
        b += ean;
        b += u";;"_s;
        b += warengruppe;
        b += u";0;"_s;
        b += vpe;
        b += u";;;"_s;
        views.Data.append(b);
    }

    // 11. Graduated prices.
    for (const StaffelSlot& slot : m.Staffel)
        WriteStaffelRecord(run, artikelNr, slot.Menge, slot.Preis);

    // 12. Discount group, written once per code with the discount of its first article.
    if (!m.RabattgruppenBez.isEmpty()) {
        const std::optional<long double> number = ReadLocaleNumber(m.Rabatt);
        const std::optional<std::int64_t> discount =
            number ? RoundHalfEven(*number * 100.0L) : std::optional<std::int64_t>();
        if (!discount) {
            views.RichEdit_Error.append(u"Error Rabatttberechnung"_s);
        } else {
            m.Rabatt = QString::number(*discount);
            QString r;
            r.reserve(12 + rabattgruppe.size() + m.Rabatt.size() + m.RabattgruppenBez.size());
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
    }

    // 13. Progress.
    values.ArticleCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(values.ArticleCount) + 1u);
    if (values.ArticleCount % 100 == 0) {
        run.reporter.setStatusText(0, QString::number(values.ArticleCount) + u" / "_s);
        run.reporter.processEvents();
    }
}

} // namespace zz
