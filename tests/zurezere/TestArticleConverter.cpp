/*
 * Checks the records that ConvertArticle writes for articles, comparing the lines of the run's
 * views with literal expected text. Each test pins the decimal separator, builds a RunFixture,
 * lets StartRun write the header records and then converts its articles one after the other. The
 * articles of a run share its state: groups already written are not written again, and the article
 * count numbers the long texts. Most cases are table rows; the last test instead feeds random
 * group codes and compares the result with a simple line-by-line model.
 */
#include "support/Error.h"
#include "testsupport/TestHelpers.h"
#include "zurezere/ArticleConverter.h"
#include "zurezere/Records.h"
#include "zurezere/RunFixture.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace zz;
using namespace zz::test;
using namespace Qt::StringLiterals;

namespace {

// What a run is given besides its articles: settings and the mapping file's static values.
struct RunSetup {
    // StartRun does not apply this one: convert() passes it to DecimalSeparatorGuard before the
    // run starts.
    QChar separator = u',';
    bool noWrap = false;
    // List prices are divided by this; 0 means no division. Customer and graduated prices stay as
    // they are.
    double faktorLP100 = 1.0;
    QString hwgLang;          // settings value of the default main group's text
    QString mainGroup;        // a mapping file's main group, when not empty
    QString unit;             // a mapping file's default unit, when not empty
    QString groupDescription; // a mapping file's default product-group text
};

// An article as the reader hands it over: packing unit 1 unless the cell said otherwise.
struct Article {
    // The setters return the article itself, so that a table row can chain just the fields it
    // needs; what is not set keeps TMaterial's own default.
    Article(const QString& number, const QString& designation)
    {
        m.ArtikelNr = number;
        m.Bezeichnung1 = designation;
        m.VPE = 1;
    }
    Article& kunde(long double price) { return m.Kundenpreis = price, *this; }
    Article& liste(long double price) { return m.Listenpreis = price, *this; }
    Article& bez2(const QString& text) { return m.Bezeichnung2 = text, *this; }
    Article& langtext(const QString& text) { return m.Langtext = text, *this; }
    Article& me(const QString& unit) { return m.ME = unit, *this; }
    Article& hwg(const QString& code, const QString& text)
    {
        return m.HWG = code, m.HWGBezeichnung = text, *this;
    }
    Article& wg(const QString& code, const QString& text)
    {
        return m.WG = code, m.WGBezeichnung = text, *this;
    }
    Article& rabatt(const QString& group, const QString& discount, const QString& text)
    {
        m.Rabattgruppe = group;
        m.Rabatt = discount;
        m.RabattgruppenBez = text;
        return *this;
    }
    // Slots count from 1 as in the error texts (Staffelpreis1), while the array counts from 0;
    // slot 0 is not allowed.
    Article& staffel(int slot, std::int32_t menge, long double preis)
    {
        m.Staffel[static_cast<std::size_t>(slot - 1)] = {menge, preis};
        return *this;
    }
    Article& extras(const QString& matchcode, const QString& ean, std::int64_t vpe)
    {
        m.Matchcode = matchcode;
        m.EAN = ean;
        m.VPE = vpe;
        return *this;
    }
    // The implicit conversion lets an Article stand in an Articles list and be passed straight to
    // ConvertArticle; it hands out a copy.
    operator TMaterial() const { return m; }

    TMaterial m;
};

using Articles = QList<TMaterial>;

// The empty fields at the end of the expected P records. Before them stand the article number, the
// list price in hundredths and the discount in hundredths of a percent.
const QString kP24 = u";;;;;;;;;;;;;;;;;;;;;;;;"_s;

// The expected B record of an article with packing unit 1 and neither match code nor EAN, which
// fits nearly every row; `group` is the product group code. An article with other values needs its
// record spelled out.
QString B(const QString& number, const QString& group = QString())
{
    return u"B;N;"_s + number + u";;;;;;;;;"_s + group + u";0;1;;;"_s;
}

// Ten-character words "Teil01abc " … that show where a text was cut.
QString Words(int from, int to)
{
    QString text;
    // Every word keeps its trailing blank, so Words(1, 8) has exactly 80 characters and ends in a
    // blank; callers trim it where they expect a wrapped line.
    for (int k = from; k <= to; ++k)
        text += u"Teil%1abc "_s.arg(k, 2, 10, QChar(u'0'));
    return text;
}

// The plain reference for HasLineStartingWith: it looks at the lines one by one, and a line counts
// when it begins with `text`, whatever follows.
bool ScanStartsWith(const QStringList& lines, const QString& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return line.startsWith(text); });
}

// Brings a fixture to the point where the first article can be converted. The settings go in
// before WriteVorlaufsatz, because convert() expects their main-group text in the second Waren
// line; an empty hwgLang leaves the text of a first start.
void StartRun(RunFixture& f, const RunSetup& setup)
{
    f.run.settings.CB_NOWRAP = setup.noWrap;
    if (!setup.hwgLang.isEmpty())
        f.run.settings.Edit_Hauptwarengruppelang = setup.hwgLang;
    WriteVorlaufsatz(f.run, QDate(2026, 3, 5));
    // What a mapping file's [Static] section sets comes after the header.
    f.values.FaktorLP100 = setup.faktorLP100;
    // Set only after the header, so the second Waren line still has to name ZUV when a row gives
    // another main group.
    if (!setup.mainGroup.isEmpty())
        f.values.Hauptwarengruppe = setup.mainGroup;
    if (!setup.unit.isEmpty())
        f.values.Mengeneinheit = setup.unit;
    // Assigned even when empty, unlike the two values above, which keep the run's defaults then.
    f.values.WarengruppenBezeichnung = setup.groupDescription;
    // The count before an article is also the key of its long text: the first article gets 0, the
    // tenth 9.
    f.values.ArticleCount = 0;
}

} // namespace

// Lets RunSetup be a column of a test table. The macro has to stand outside every namespace and
// after the complete type.
Q_DECLARE_METATYPE(RunSetup)

class TestArticleConverter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every record the articles of a run produce, in every view, byte for byte.
    void convert_data()
    {
        // Rows must stream their values in the order of these columns. The last five all have the
        // same type, so swapping two of them still compiles and shows only as a failing
        // comparison.
        QTest::addColumn<RunSetup>("setup");
        QTest::addColumn<Articles>("articles");
        QTest::addColumn<QStringList>("data");    // after the V record
        QTest::addColumn<QStringList>("waren");   // after the V and the default main-group record
        QTest::addColumn<QStringList>("preise");  // after the V record
        QTest::addColumn<QStringList>("rabatte"); // after the V record
        QTest::addColumn<QStringList>("errors");

        // The defaults mean a decimal comma and wrapped long text. In the expected A records the
        // two digits after the article number say how the texts lie: the first is 3 with a long
        // text and 0 without, the second is 0 when the designation was split and 1 when it stayed
        // whole. So 31 is a long text beside an unsplit designation.
        const RunSetup german;
        // Even an article without a product group leaves a product-group record under the main
        // group, with code and text both empty. It is written once per run, so most rows expect
        // just this line.
        const QStringList noGroup{u"S;;ZUV;;;;"_s};

        // Records and prices.
        QTest::newRow("Kupferrohr: customer price, no long text")
            << german << Articles{Article(u"4711"_s, u"Kupferrohr"_s).kunde(12.50L).me(u"ST"_s)}
            << QStringList{u"A;N;4711;01;Kupferrohr;;2;0;ST;1250;;ZUV; ;"_s, u"B;N;4711;;;;;;;;;;0;1;;;"_s}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        // A packing unit of 9,000,000,000 does not fit into 32 bits, so this row fails if the
        // value passes through a narrower type anywhere.
        QTest::newRow("B record with match code, EAN, product group and packing unit")
            << german
            << Articles{Article(u"4711"_s, u"Kupferrohr"_s)
                            .wg(u"0815"_s, u"Rohre"_s)
                            .extras(u"KUPRO"_s, u"4006381333931"_s, 9'000'000'000LL)}
            << QStringList{u"A;N;4711;01;Kupferrohr;;2;0;ST;0;;ZUV; ;"_s,
                           u"B;N;4711;KUPRO;;;;;;4006381333931;;0815;0;9000000000;;;"_s}
            << QStringList{u"S;;ZUV;;0815;Rohre;"_s} << QStringList{} << QStringList{} << QStringList{};
        // A records hold prices in hundredths, so 19.99 becomes 1999. The list price goes there
        // only when there is no customer price, and the mark before the unit is then 1 instead of
        // 2.
        QTest::newRow("list price 19.99 alone: mark 1, no P record")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).liste(19.99L)}
            << QStringList{u"A;N;1;01;Rohr;;1;0;ST;1999;;ZUV; ;"_s, B(u"1"_s)} << noGroup << QStringList{}
            << QStringList{} << QStringList{};
        // Without any price the mark is 2, as with a customer price, and the amount is 0.
        QTest::newRow("both prices 0") << german << Articles{Article(u"1"_s, u"Rohr"_s)}
                                       << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)}
                                       << noGroup << QStringList{} << QStringList{} << QStringList{};
        // With both prices the A record takes the customer price and the P record the list price
        // with the discount: (100 - 80) / 100 is 20 %, written as 2000.
        QTest::newRow("list 100, customer 80: discount 2000")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).liste(100).kunde(80)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;8000;;ZUV; ;"_s, B(u"1"_s)} << noGroup
            << QStringList{u"P;A;1;1;10000;1;2000"_s + kP24} << QStringList{} << QStringList{};
        // The discount refers to the list price, also when it is negative: (80 - 100) / 80 is -25
        // %. Measured against the customer price it would be -20 %.
        QTest::newRow("list 80, customer 100: discount -2500")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).liste(80).kunde(100)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;10000;;ZUV; ;"_s, B(u"1"_s)} << noGroup
            << QStringList{u"P;A;1;1;8000;1;-2500"_s + kP24} << QStringList{} << QStringList{};
        // (32 - 31) / 32 is 3.125 %, or 312.5 hundredths, which goes down to 312; (32 - 29) / 32
        // is 9.375 %, or 937.5, which goes up to 938. Rounding halves upwards would give 313 in
        // the first case.
        QTest::newRow("discount halves go to the even neighbour")
            << german
            << Articles{Article(u"1"_s, u"Rohr"_s).liste(32).kunde(31),
                        Article(u"2"_s, u"Rohr"_s).liste(32).kunde(29)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;3100;;ZUV; ;"_s, B(u"1"_s),
                           u"A;N;2;01;Rohr;;2;0;ST;2900;;ZUV; ;"_s, B(u"2"_s)}
            << noGroup << QStringList{u"P;A;1;1;3200;1;312"_s + kP24, u"P;A;2;1;3200;1;938"_s + kP24}
            << QStringList{} << QStringList{};

        RunSetup divisor = german;
        divisor.faktorLP100 = 1.19;
        QTest::newRow("divisor 1.19: list price 119 becomes 100")
            << divisor << Articles{Article(u"1"_s, u"Rohr"_s).liste(119)}
            << QStringList{u"A;N;1;01;Rohr;;1;0;ST;10000;;ZUV; ;"_s, B(u"1"_s)} << noGroup << QStringList{}
            << QStringList{} << QStringList{};
        // The division comes before the discount: 119 / 1.19 is 100, and (100 - 80) / 100 gives
        // 2000. Taken from the undivided 119 the discount would be about 3277.
        QTest::newRow("divisor 1.19 with customer price 80: P record 10000 and 2000")
            << divisor << Articles{Article(u"1"_s, u"Rohr"_s).liste(119).kunde(80)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;8000;;ZUV; ;"_s, B(u"1"_s)} << noGroup
            << QStringList{u"P;A;1;1;10000;1;2000"_s + kP24} << QStringList{} << QStringList{};
        divisor.faktorLP100 = 2;
        QTest::newRow("divisor leaves customer and graduated prices alone")
            << divisor << Articles{Article(u"1"_s, u"Rohr"_s).kunde(10).staffel(1, 5, 9)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;1000;;ZUV; ;"_s, B(u"1"_s), u"Z;N;1;1;1;1;;1;9;5;;"_s}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        // Neither 19.99 / 0 nor 0 / 0 may be calculated: the first article keeps its list price,
        // the second has none, and no error line appears.
        divisor.faktorLP100 = 0;
        QTest::newRow("divisor 0 keeps the list price silently")
            << divisor << Articles{Article(u"1"_s, u"Rohr"_s).liste(19.99L), Article(u"2"_s, u"Rohr"_s)}
            << QStringList{u"A;N;1;01;Rohr;;1;0;ST;1999;;ZUV; ;"_s, B(u"1"_s),
                           u"A;N;2;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"2"_s)}
            << noGroup << QStringList{} << QStringList{} << QStringList{};

        // Only the oversized amount is lost. The customer price 1 still gives 100 and the discount
        // group its R record, but without a list price there is nothing to base a P record on.
        QTest::newRow("list price too large for its field: left out, the rest written")
            << german
            << Articles{Article(u"1"_s, u"Rohr"_s).liste(1e17L).kunde(1).rabatt(u"10"_s, u"5"_s, u"Rohre"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;100;10;ZUV; ;"_s, B(u"1"_s)} << noGroup << QStringList{}
            << QStringList{u"R;;10;1;500;Rohre;"_s}
            << QStringList{
                   u"Error Betrag zu groß für sein Feld: Artikel 1, Listenpreis 1E17 wird weggelassen"_s};
        // Both prices fit their fields here, but the discount derived from them does not: (1E-10 -
        // 1E10) / 1E-10 is about -1E20, or -1E22 %.
        QTest::newRow("discount too large for its field: no P record")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).liste(1e-10L).kunde(1e10L)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;1000000000000;;ZUV; ;"_s, B(u"1"_s)} << noGroup
            << QStringList{} << QStringList{}
            << QStringList{
                   u"Error Betrag zu groß für sein Feld: Artikel 1, Rabatt -1E22 % wird weggelassen"_s};

        // Units.
        RunSetup unit = german;
        // The cut counts characters, not bytes, so the umlaut takes one of the four places. An
        // article that brings its own unit does not use the run's unit at all.
        unit.unit = u"Stück"_s;
        QTest::newRow("the run's unit cut to 4, the article's own kept")
            << unit << Articles{Article(u"1"_s, u"Rohr"_s), Article(u"2"_s, u"Rohr"_s).me(u"m"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;Stüc;0;;ZUV; ;"_s, B(u"1"_s),
                           u"A;N;2;01;Rohr;;2;0;m;0;;ZUV; ;"_s, B(u"2"_s)}
            << noGroup << QStringList{} << QStringList{} << QStringList{};

        // The split of the designation.
        const QString d40 = QString(39, u'a') + u' ';
        // A designation is split only when it has more than 40 characters. This one has exactly 40
        // and stays whole although it ends in a blank.
        QTest::newRow("40 characters: not split")
            << german << Articles{Article(u"1"_s, d40)}
            << QStringList{u"A;N;1;01;"_s + d40 + u";;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)} << noGroup
            << QStringList{} << QStringList{} << QStringList{};
        // Now the text is long enough to be split, but its only blank is the 41st character and so
        // lies behind the 40 that are searched. The first part then keeps all 41 characters.
        const QString d41 = QString(40, u'a') + u' ';
        QTest::newRow("41 characters, the only blank at 41: not split")
            << german << Articles{Article(u"1"_s, d41)}
            << QStringList{u"A;N;1;01;"_s + d41 + u";;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)} << noGroup
            << QStringList{} << QStringList{} << QStringList{};
        // The last blank within the first 40 characters decides, so the cut comes after character
        // 40 and not after 35. The blank stays with the first part, and the rest is joined to
        // Bezeichnung2 without anything between them.
        const QString d50 = QString(34, u'a') + u' ' + QString(4, u'b') + u' ' + u"0123456789"_s;
        QTest::newRow("50 characters, blanks at 35 and 40: the rest follows Bezeichnung2")
            << german << Articles{Article(u"1"_s, d50).bez2(u"Bez2"_s)}
            << QStringList{u"A;N;1;00;"_s + d50.left(40) + u";Bez20123456789;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        // The comma is character 38 and the tab 39. The first part ends with the comma included;
        // if a tab counted as a break, it would move into the first part too.
        const QString dComma = QString(37, u'a') + u",\t"_s + QString(9, u'b');
        QTest::newRow("comma at 38 ends the first part, a tab does not")
            << german << Articles{Article(u"1"_s, dComma)}
            << QStringList{u"A;N;1;00;"_s + QString(37, u'a') + u",;\tbbbbbbbbb;2;0;ST;0;;ZUV; ;"_s,
                           B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        // The first 40 characters offer no place to break, so all 46 stay in the first part: a
        // word is not cut just to reach the length.
        const QString dSemicolon = QString(40, u'a') + u';' + QString(5, u'b');
        QTest::newRow("no break character among the first 40: the whole text stays")
            << german << Articles{Article(u"1"_s, dSemicolon)}
            << QStringList{u"A;N;1;01;"_s + dSemicolon + u";;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)} << noGroup
            << QStringList{} << QStringList{} << QStringList{};

        // Long text made from the designation.
        const QString d81 = Words(1, 8) + u'x';
        // Words are ten characters long, so the blanks at 40 and 80 end the wrapped lines, each
        // with 39 visible characters, and the final x is left alone on the third line.
        const QString d81line1 = Words(1, 4).trimmed();
        const QString d81line2 = Words(5, 8).trimmed();
        // A T record carries two numbered lines after the long-text key, here 0, and an odd last
        // line is paired with an empty one. The same key ends the A record and ties the two
        // together. The message repeats the whole designation.
        QTest::newRow("81 characters: long text made and wrapped")
            << german << Articles{Article(u"1"_s, d81)}
            << QStringList{u"T;N;0;;1;;"_s + d81line1 + u";2;;"_s + d81line2 + u';', u"T;N;0;;3;;x;4;;;"_s,
                           u"A;N;1;30;"_s + d81.left(40) + u';' + d81.mid(40) + u";2;0;ST;0;;ZUV;0;"_s,
                           B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{}
            << QStringList{u"Info: Langtext automatisch erzeugt"_s + d81};
        // A long text of its own is not replaced by the designation, but the designation is still
        // split: 40 characters in the first part and 41 in the second.
        QTest::newRow("81 characters with a long text of its own: no message")
            << german << Articles{Article(u"1"_s, d81).langtext(u"Eigener Langtext"_s)}
            << QStringList{u"T;N;0;;1;;Eigener Langtext;2;;;"_s,
                           u"A;N;1;30;"_s + d81.left(40) + u';' + d81.mid(40) + u";2;0;ST;0;;ZUV;0;"_s,
                           B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        RunSetup noWrap = german;
        noWrap.noWrap = true;
        // Without wrapping, a line may be longer than 40 characters; only the split of the
        // designation in the A record stays the same.
        QTest::newRow("81 characters, wrap off: one T line of 81")
            << noWrap << Articles{Article(u"1"_s, d81)}
            << QStringList{u"T;N;0;;1;;"_s + d81 + u";2;;;"_s,
                           u"A;N;1;30;"_s + d81.left(40) + u';' + d81.mid(40) + u";2;0;ST;0;;ZUV;0;"_s,
                           B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{}
            << QStringList{u"Info: Langtext automatisch erzeugt"_s + d81};
        // Blank at 30, none at 31 to 40; pieces of the wrap: 1-30, 31-66, then four words each.
        const QString d400 = QString(29, u'a') + u' ' + QString(15, u'b') + u' ' + Words(1, 35) + u"ende"_s;
        // The second piece takes 15 letters and two words; with a third word it would have 45
        // characters and go over 40.
        QStringList t400{u"T;N;0;;1;;"_s + QString(29, u'a') + u";2;;"_s + QString(15, u'b') + u' ' +
                         Words(1, 2).trimmed() + u';'};
        for (int k = 3, n = 3; k <= 31; k += 8, n += 2) {
            t400 += u"T;N;0;;%1;;%2;%3;;%4;"_s.arg(n)
                        .arg(Words(k, k + 3).trimmed())
                        .arg(n + 1)
                        .arg(Words(k + 4, k + 7).trimmed());
        }
        t400 += u"T;N;0;;11;;Teil35abc ende;12;;;"_s;
        // The first part ends with the blank at 30, which leaves 370 characters. The second part
        // takes 255 of them, up to character 285; the last 115 are found only in the long text and
        // in the message.
        QTest::newRow("400 characters, blank at 30: 255 characters move on, the long text keeps all")
            << german << Articles{Article(u"1"_s, d400)}
            << t400 + QStringList{u"A;N;1;30;"_s + d400.left(30) + u';' + d400.mid(30, 255) +
                                      u";2;0;ST;0;;ZUV;0;"_s,
                                  B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{}
            << QStringList{u"Info: Langtext automatisch erzeugt"_s + d400};

        // Long text.
        QTest::newRow("long text of blanks only: no T record")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).langtext(u" \t  "_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)} << noGroup << QStringList{}
            << QStringList{} << QStringList{};
        // The first line has 38 characters; a blank and "EN" would make 41, so "EN" starts the
        // next line. That holds only after the runs of blanks have shrunk to one and the leading
        // ones are gone.
        QTest::newRow("wrapped at 40 after blank runs collapse")
            << german
            << Articles{Article(u"1"_s, u"Rohr"_s)
                            .langtext(u"  Kupferrohr   hart in Stangen zu 5 m,      DIN EN 1057, blank, fuer "
                                      u"Trinkwasser-  und Heizungsinstallationen geeignet "_s)}
            << QStringList{u"T;N;0;;1;;Kupferrohr hart in Stangen zu 5 m, DIN;2;;EN 1057, blank, fuer "
                           u"Trinkwasser- und;"_s,
                           u"T;N;0;;3;;Heizungsinstallationen geeignet;4;;;"_s,
                           u"A;N;1;31;Rohr;;2;0;ST;0;;ZUV;0;"_s, B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        for (int at = 0; at < 9; ++at) {
            // Two blanks at every place within and across groups of four characters.
            const QString before(at, u'x');
            // The exclamation mark directly follows the blank in the character code and must not
            // be taken for one; the single blank before it has to survive as well.
            QTest::addRow("two blanks after %d characters collapse", at)
                << german << Articles{Article(u"1"_s, u"Rohr"_s).langtext(before + u"a  b !c"_s)}
                << QStringList{u"T;N;0;;1;;"_s + before + u"a b !c;2;;;"_s,
                               u"A;N;1;31;Rohr;;2;0;ST;0;;ZUV;0;"_s, B(u"1"_s)}
                << noGroup << QStringList{} << QStringList{} << QStringList{};
        }
        // Line feed, carriage return and the pair of both each end one line; the pair must not
        // count as two. Blanks around "Zeile 5" are trimmed even with wrapping off.
        QTest::newRow("five lines: three T records")
            << noWrap
            << Articles{Article(u"1"_s, u"Rohr"_s)
                            .langtext(u"Zeile 1\nZeile 2\r\nZeile 3\rZeile 4\n Zeile 5 "_s)}
            << QStringList{u"T;N;0;;1;;Zeile 1;2;;Zeile 2;"_s, u"T;N;0;;3;;Zeile 3;4;;Zeile 4;"_s,
                           u"T;N;0;;5;;Zeile 5;6;;;"_s, u"A;N;1;31;Rohr;;2;0;ST;0;;ZUV;0;"_s, B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        const QString line120 = Words(1, 11) + u"1234567890"_s;
        // A line that holds only blanks counts as blank, so the run between the paragraphs is
        // three lines long and shrinks to one. With wrapping off the 120 characters fill a single
        // text line.
        QTest::newRow("wrap off: three blank lines become one, a 120-character line stays whole")
            << noWrap
            << Articles{Article(u"1"_s, u"Rohr"_s)
                            .langtext(u"Absatz eins\r\n\r\n  \r\n\r\nAbsatz zwei\r\n"_s + line120)}
            << QStringList{u"T;N;0;;1;;Absatz eins;2;;;"_s, u"T;N;0;;3;;Absatz zwei;4;;"_s + line120 + u';',
                           u"A;N;1;31;Rohr;;2;0;ST;0;;ZUV;0;"_s, B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("wrap off: blank lines at the start reduced, the last line always stays")
            << noWrap << Articles{Article(u"1"_s, u"Rohr"_s).langtext(u"\n\n\nText\n \n\n"_s)}
            << QStringList{u"T;N;0;;1;;;2;;Text;"_s, u"T;N;0;;3;;;4;;;"_s,
                           u"A;N;1;31;Rohr;;2;0;ST;0;;ZUV;0;"_s, B(u"1"_s)}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        {
            // The key counts the articles converted before, not the long texts: the tenth article
            // is the first with a long text and still gets 9. In the other articles' A records a
            // blank stands in the place of the key.
            Articles ten;
            QStringList data;
            for (int i = 1; i <= 9; ++i) {
                ten += Article(QString::number(i), u"Rohr"_s);
                data += {u"A;N;%1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s.arg(i), B(QString::number(i))};
            }
            ten += Article(u"10"_s, u"Rohr"_s).langtext(u"Text"_s);
            data += {u"T;N;9;;1;;Text;2;;;"_s, u"A;N;10;31;Rohr;;2;0;ST;0;;ZUV;9;"_s, B(u"10"_s)};
            QTest::newRow("the tenth article's long-text key is 9")
                << german << ten << data << noGroup << QStringList{} << QStringList{} << QStringList{};
        }

        // Graduated prices.
        const Article graduated = Article(u"1"_s, u"Rohr"_s)
                                      .staffel(1, 10, 0)
                                      .staffel(2, 10, 9.5L)
                                      .staffel(3, 0, 5)
                                      .staffel(4, 100, 1234.56L)
                                      .staffel(5, -5, 0.5L);
        // Slots 1 and 3 have a price or a quantity of 0 and give no record; the negative quantity
        // in slot 5 does. Unlike the prices in A and P records, these are written unscaled with
        // the run's decimal separator, 9,5 and not 950.
        QTest::newRow("Z records under German settings")
            << german << Articles{graduated}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s), u"Z;N;1;1;1;1;;1;9,5;10;;"_s,
                           u"Z;N;1;1;1;1;;1;1234,56;100;;"_s, u"Z;N;1;1;1;1;;1;0,5;-5;;"_s}
            << noGroup << QStringList{} << QStringList{} << QStringList{};
        // Only the separator changes. It governs both the writing of graduated prices and, further
        // down, the reading of discounts.
        RunSetup plainC = german;
        plainC.separator = u'.';
        QTest::newRow("Z records under C settings")
            << plainC << Articles{graduated}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s), u"Z;N;1;1;1;1;;1;9.5;10;;"_s,
                           u"Z;N;1;1;1;1;;1;1234.56;100;;"_s, u"Z;N;1;1;1;1;;1;0.5;-5;;"_s}
            << noGroup << QStringList{} << QStringList{} << QStringList{};

        // Groups.
        QTest::newRow("a product group once, with the first description")
            << german
            << Articles{Article(u"1"_s, u"Rohr"_s).wg(u"0815"_s, u"Rohre"_s),
                        Article(u"2"_s, u"Rohr"_s).wg(u"0815"_s, u"Fittings"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s, u"0815"_s),
                           u"A;N;2;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"2"_s, u"0815"_s)}
            << QStringList{u"S;;ZUV;;0815;Rohre;"_s} << QStringList{} << QStringList{} << QStringList{};
        // A product group is known by its main group and code together, so 0815 is written under
        // 10 and again under 20. A main-group record comes before the product groups of its
        // article.
        QTest::newRow("the same product group under two main groups")
            << german
            << Articles{Article(u"1"_s, u"Rohr"_s).hwg(u"10"_s, u"Rohre"_s).wg(u"0815"_s, u"Bogen"_s),
                        Article(u"2"_s, u"Rohr"_s).hwg(u"20"_s, u"Armaturen"_s).wg(u"0815"_s, u"Bogen"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;10; ;"_s, B(u"1"_s, u"0815"_s),
                           u"A;N;2;01;Rohr;;2;0;ST;0;;20; ;"_s, B(u"2"_s, u"0815"_s)}
            << QStringList{u"S;;10;Rohre;;;"_s, u"S;;10;;0815;Bogen;"_s, u"S;;20;Armaturen;;;"_s,
                           u"S;;20;;0815;Bogen;"_s}
            << QStringList{} << QStringList{} << QStringList{};
        // A main-group record is compared as a whole line, description included. "S;;10;Rohre;;;"
        // does not begin the line with "Rohre und Bogen", so it is added; the third article then
        // finds it and adds nothing.
        QTest::newRow("one main group with two descriptions: two records")
            << german
            << Articles{Article(u"1"_s, u"Rohr"_s).hwg(u"10"_s, u"Rohre und Bogen"_s),
                        Article(u"2"_s, u"Rohr"_s).hwg(u"10"_s, u"Rohre"_s),
                        Article(u"3"_s, u"Rohr"_s).hwg(u"10"_s, u"Rohre"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;10; ;"_s, B(u"1"_s),
                           u"A;N;2;01;Rohr;;2;0;ST;0;;10; ;"_s, B(u"2"_s),
                           u"A;N;3;01;Rohr;;2;0;ST;0;;10; ;"_s, B(u"3"_s)}
            << QStringList{u"S;;10;Rohre und Bogen;;;"_s, u"S;;10;;;;"_s, u"S;;10;Rohre;;;"_s}
            << QStringList{} << QStringList{} << QStringList{};
        // The record this article would need is the very line that StartRun has already put into
        // the view.
        QTest::newRow("the default main group counts as written")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).hwg(u"ZUV"_s, u"ZUV Hauptwarengruppe"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)} << noGroup << QStringList{}
            << QStringList{} << QStringList{};
        // Without a description the code 10 is ignored altogether: no record, and the A record
        // keeps the run's main group.
        QTest::newRow("a main group code without description has no effect")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).hwg(u"10"_s, QString())}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)} << noGroup << QStringList{}
            << QStringList{} << QStringList{};
        // The code is the first three characters of the description, "Roh", and both the A record
        // and the product-group record use it.
        QTest::newRow("a main group code taken from its description")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).hwg(QString(), u"Rohre und Fittings"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;Roh; ;"_s, B(u"1"_s)}
            << QStringList{u"S;;Roh;Rohre und Fittings;;;"_s, u"S;;Roh;;;;"_s} << QStringList{}
            << QStringList{} << QStringList{};
        RunSetup mapped = german;
        mapped.mainGroup = u"MAP"_s;
        // MAP replaces ZUV in the A record and in the product-group record, but no main-group
        // record is written for it, since the article brings no description.
        QTest::newRow("the mapping file's main group on the article records only")
            << mapped << Articles{Article(u"1"_s, u"Rohr"_s).wg(u"0815"_s, u"Bogen"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;MAP; ;"_s, B(u"1"_s, u"0815"_s)}
            << QStringList{u"S;;MAP;;0815;Bogen;"_s} << QStringList{} << QStringList{} << QStringList{};
        RunSetup described = german;
        described.groupDescription = u"Sanitärzubehör für Bad und Küche, Serie Allegro"_s;
        // The cut after 40 characters falls behind "Serie " and leaves its blank in place. The
        // code is made from the first four characters of the same text.
        QTest::newRow("the run's product-group text, cut to 40, names the code")
            << described << Articles{Article(u"1"_s, u"Rohr"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s, u"Sani"_s)}
            << QStringList{u"S;;ZUV;;Sani;Sanitärzubehör für Bad und Küche, Serie ;"_s} << QStringList{}
            << QStringList{} << QStringList{};
        QTest::newRow("a product group code without description describes itself")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).wg(u"0815"_s, QString())}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s, u"0815"_s)}
            << QStringList{u"S;;ZUV;;0815;0815;"_s} << QStringList{} << QStringList{} << QStringList{};
        // With this text the default main-group line reads "S;;ZUV;;;;;". The test text for an
        // empty product group, "S;;ZUV;;;", begins it, so the group counts as written and no
        // record follows at all.
        RunSetup semicolon = german;
        semicolon.hwgLang = u";"_s;
        QTest::newRow("an empty product group matches a main-group line \"S;;ZUV;;;;;\"")
            << semicolon << Articles{Article(u"1"_s, u"Rohr"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)} << QStringList{} << QStringList{}
            << QStringList{} << QStringList{};

        // Discount groups.
        auto withDiscount = [](const QString& number, const QString& discount) {
            return Article(number, u"Rohr"_s).rabatt(u"10"_s, discount, u"Rohre"_s);
        };
        // The article record names the discount group 10 even in the rows where the discount
        // itself cannot be read and no R record appears.
        const QStringList aWithGroup{u"A;N;1;01;Rohr;;2;0;ST;0;10;ZUV; ;"_s, B(u"1"_s)};
        // Discounts are written in hundredths of a percent: 12,5 becomes 1250.
        QTest::newRow("discount 12,5 under German settings")
            << german << Articles{withDiscount(u"1"_s, u"12,5"_s)} << aWithGroup << noGroup << QStringList{}
            << QStringList{u"R;;10;1;1250;Rohre;"_s} << QStringList{};
        // The point is not accepted as a decimal separator here, nor skipped as a thousands mark;
        // the text as a whole fails and gives one error line.
        QTest::newRow("discount 12.5 under German settings fails")
            << german << Articles{withDiscount(u"1"_s, u"12.5"_s)} << aWithGroup << noGroup << QStringList{}
            << QStringList{} << QStringList{u"Error Rabatttberechnung"_s};
        QTest::newRow("discount 12.5 under C settings")
            << plainC << Articles{withDiscount(u"1"_s, u"12.5"_s)} << aWithGroup << noGroup << QStringList{}
            << QStringList{u"R;;10;1;1250;Rohre;"_s} << QStringList{};
        QTest::newRow("empty discount fails")
            << german << Articles{withDiscount(u"1"_s, QString())} << aWithGroup << noGroup << QStringList{}
            << QStringList{} << QStringList{u"Error Rabatttberechnung"_s};
        // 1E17 can still be read, but times 100 it is 1E19, above the 64-bit limit of about
        // 9.2E18. It is reported like a text that is no number.
        QTest::newRow("discount too large for 64 bits after x100 fails")
            << german << Articles{withDiscount(u"1"_s, u"100000000000000000"_s)} << aWithGroup << noGroup
            << QStringList{} << QStringList{} << QStringList{u"Error Rabatttberechnung"_s};
        // 0,125 gives 12.5 and goes down to 12, 0,375 gives 37.5 and goes up to 38; both values
        // are exact in binary, so these are true halves.
        QTest::newRow("discount halves go to even, negative allowed")
            << german
            << Articles{Article(u"1"_s, u"Rohr"_s).rabatt(u"1"_s, u"0,125"_s, u"A"_s),
                        Article(u"2"_s, u"Rohr"_s).rabatt(u"2"_s, u"0,375"_s, u"B"_s),
                        Article(u"3"_s, u"Rohr"_s).rabatt(u"3"_s, u"-5"_s, u"C"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;1;ZUV; ;"_s, B(u"1"_s),
                           u"A;N;2;01;Rohr;;2;0;ST;0;2;ZUV; ;"_s, B(u"2"_s),
                           u"A;N;3;01;Rohr;;2;0;ST;0;3;ZUV; ;"_s, B(u"3"_s)}
            << noGroup << QStringList{}
            << QStringList{u"R;;1;1;12;A;"_s, u"R;;2;1;38;B;"_s, u"R;;3;1;-500;C;"_s} << QStringList{};
        // The discount is read before the group is looked up, so the third article's "x" is
        // reported although group 10 is already there. The second article's differing 30 is
        // dropped without a message.
        QTest::newRow("a discount group once, with the first discount; a bad one still reported")
            << german
            << Articles{withDiscount(u"1"_s, u"12,5"_s), withDiscount(u"2"_s, u"30"_s),
                        withDiscount(u"3"_s, u"x"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;10;ZUV; ;"_s, B(u"1"_s),
                           u"A;N;2;01;Rohr;;2;0;ST;0;10;ZUV; ;"_s, B(u"2"_s),
                           u"A;N;3;01;Rohr;;2;0;ST;0;10;ZUV; ;"_s, B(u"3"_s)}
            << noGroup << QStringList{} << QStringList{u"R;;10;1;1250;Rohre;"_s}
            << QStringList{u"Error Rabatttberechnung"_s};
        // The semicolon after the code belongs to the test text, so "R;;10;" does not match the
        // line of group 100.
        QTest::newRow("a group code that begins another code is a group of its own")
            << german
            << Articles{Article(u"1"_s, u"Rohr"_s).rabatt(u"100"_s, u"5"_s, u"A"_s),
                        Article(u"2"_s, u"Rohr"_s).rabatt(u"10"_s, u"7"_s, u"B"_s)}
            << QStringList{u"A;N;1;01;Rohr;;2;0;ST;0;100;ZUV; ;"_s, B(u"1"_s),
                           u"A;N;2;01;Rohr;;2;0;ST;0;10;ZUV; ;"_s, B(u"2"_s)}
            << noGroup << QStringList{} << QStringList{u"R;;100;1;500;A;"_s, u"R;;10;1;700;B;"_s}
            << QStringList{};
        // Without a description the discount is not even read, so the unusable text causes no
        // error.
        QTest::newRow("a discount group without description: no R record, no message")
            << german << Articles{Article(u"1"_s, u"Rohr"_s).rabatt(u"10"_s, u"kaputt"_s, QString())}
            << aWithGroup << noGroup << QStringList{} << QStringList{} << QStringList{};
    }

    // Runs the articles of one row through a single fixture, so that records suppressed as
    // duplicates show up as well, and then compares every view.
    void convert()
    {
        QFETCH(RunSetup, setup);
        QFETCH(Articles, articles);
        QFETCH(QStringList, data);
        QFETCH(QStringList, waren);
        QFETCH(QStringList, preise);
        QFETCH(QStringList, rabatte);
        QFETCH(QStringList, errors);

        // Declared before the fixture, so the separator is pinned while the header is written and
        // until the fixture is gone.
        DecimalSeparatorGuard locale(setup.separator);
        RunFixture f;
        StartRun(f, setup);
        for (const TMaterial& article : articles)
            ConvertArticle(f.run, article);

        QCOMPARE(Lines(f.views.Data, 1), data);
        // Two lines are skipped here, the header and the default main group; the latter is checked
        // by the last comparison below.
        QCOMPARE(Lines(f.views.Waren, 2), waren);
        QCOMPARE(Lines(f.views.Preise, 1), preise);
        QCOMPARE(Lines(f.views.Rabatte, 1), rabatte);
        QCOMPARE(Lines(f.views.RichEdit_Error), errors);
        // Every article counts, including those with amounts left out or a discount that could not
        // be read.
        QCOMPARE(f.values.ArticleCount, static_cast<std::int32_t>(articles.size()));
        QCOMPARE(f.views.Waren.line(1), u"S;;ZUV;"_s + f.run.settings.Edit_Hauptwarengruppelang + u";;;"_s);
    }

    // The caller's record is lent for the call only: every change is made on a copy.
    void callerRecordUnchanged()
    {
        DecimalSeparatorGuard locale(u',');
        RunFixture f;
        // Every input makes the converter derive something: 90 characters force a split and a long
        // text, the factor halves the list price, and main-group code, product group and unit have
        // to be filled in. Each of these would show in the caller's record if it were changed
        // there.
        RunSetup setup;
        setup.faktorLP100 = 2;
        setup.groupDescription = u"Rohre"_s;
        StartRun(f, setup);
        const TMaterial article = Article(u"1"_s, Words(1, 9))
                                      .liste(100)
                                      .hwg(QString(), u"Armaturen"_s)
                                      .rabatt(u"10"_s, u"12,5"_s, u"Rohre"_s);
        // `lent` is what the converter gets; `article` stays aside as the reference.
        TMaterial lent = article;
        ConvertArticle(f.run, lent);
        QCOMPARE(lent.Bezeichnung1, article.Bezeichnung1);
        QVERIFY(lent.Bezeichnung2.isEmpty());
        QVERIFY(lent.Langtext.isEmpty());
        QVERIFY(lent.Listenpreis == 100);
        QVERIFY(lent.HWG.isEmpty());
        QVERIFY(lent.WG.isEmpty() && lent.WGBezeichnung.isEmpty() && lent.ME.isEmpty());
        QCOMPARE(lent.Rabatt, u"12,5"_s);
        QVERIFY(lent.Textkennzeichen == 0);
    }

    // An amount too large for its record field (more than 15 digits there) is one error line
    // naming the row and the article; the article goes on without that amount, the run goes on.
    void amountTooLargeForItsField_data()
    {
        QTest::addColumn<TMaterial>("article");
        QTest::addColumn<QStringList>("records"); // Data after the V record, then Preise after it
        QTest::addColumn<QString>("error");       // empty: none

        // Gives the article a row number, so that the message begins with "Zeile 7"; without one,
        // as in the rows of convert_data, it starts at the article.
        const auto at = [](Article article) {
            article.m.Row = 7;
            return article;
        };
        const QString a = u"A;N;1;01;Rohr;;"_s;
        const QString too = u"Error Betrag zu groß für sein Feld: Zeile 7, Artikel 1, "_s;
        // 9.2E16 times 100 is 9.2E18, which a signed 64-bit number can still hold, so it is the 15
        // digits of the field that rule it out. The article then behaves as if it had no customer
        // price: list price 12, mark 1.
        QTest::newRow("customer price 9.2E16: the list price takes its place")
            << TMaterial(at(Article(u"1"_s, u"Rohr"_s).kunde(9.2e16L).liste(12)))
            << QStringList{a + u"1;0;ST;1200;;ZUV; ;"_s, B(u"1"_s)}
            << too + u"Kundenpreis 9,2E16 wird weggelassen"_s;
        // The largest amount that fits: 999999999999999 hundredths.
        QTest::newRow("customer price of 15 digits in hundredths still fits")
            << TMaterial(at(Article(u"1"_s, u"Rohr"_s).kunde(9999999999999.99L)))
            << QStringList{a + u"2;0;ST;999999999999999;;ZUV; ;"_s, B(u"1"_s)} << QString();
        // -1E13 becomes -1E15 in hundredths, 16 digits; the sign is not counted. No list price can
        // step in, so amount 0 and mark 2 remain.
        QTest::newRow("customer price of 16 digits in hundredths, negative")
            << TMaterial(at(Article(u"1"_s, u"Rohr"_s).kunde(-1e13L)))
            << QStringList{a + u"2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)}
            << too + u"Kundenpreis -10000000000000 wird weggelassen"_s;
        QTest::newRow("list price 9.2E16 beside a customer price: no P record")
            << TMaterial(at(Article(u"1"_s, u"Rohr"_s).kunde(5).liste(9.2e16L)))
            << QStringList{a + u"2;0;ST;500;;ZUV; ;"_s, B(u"1"_s)}
            << too + u"Listenpreis 9,2E16 wird weggelassen"_s;
        // Each slot is judged on its own, and the message names the slot.
        QTest::newRow("graduated price 1E308: no Z record, the next slot written")
            << TMaterial(at(Article(u"1"_s, u"Rohr"_s).staffel(1, 10, 1e308L).staffel(2, 20, 9.5L)))
            << QStringList{a + u"2;0;ST;0;;ZUV; ;"_s, B(u"1"_s), u"Z;N;1;1;1;1;;1;9,5;20;;"_s}
            << too + u"Staffelpreis1 1E308 wird weggelassen"_s;
        // Graduated prices are not scaled, so the limit applies to the price itself. This one has
        // 15 digits before the point, but rounded to 15 digits it becomes 1E15, which needs 16.
        QTest::newRow("graduated price that rounds to 1E15 in 15 digits")
            << TMaterial(at(Article(u"1"_s, u"Rohr"_s).staffel(3, 1, 999999999999999.5L)))
            << QStringList{a + u"2;0;ST;0;;ZUV; ;"_s, B(u"1"_s)}
            << too + u"Staffelpreis3 1E15 wird weggelassen"_s;
        QTest::newRow("graduated price of 15 digits")
            << TMaterial(at(Article(u"1"_s, u"Rohr"_s).staffel(1, 1, 999999999999999.0L)))
            << QStringList{a + u"2;0;ST;0;;ZUV; ;"_s, B(u"1"_s), u"Z;N;1;1;1;1;;1;999999999999999;1;;"_s}
            << QString();
        // (0.01 - 1E10) / 0.01 is 1 - 1E12, which is -99999999999900 %; in hundredths of a percent
        // that has 16 digits. The customer price itself fits and is written.
        QTest::newRow("discount of 16 digits in hundredths of a percent: no P record")
            << TMaterial(at(Article(u"1"_s, u"Rohr"_s).liste(0.01L).kunde(1e10L)))
            << QStringList{a + u"2;0;ST;1000000000000;;ZUV; ;"_s, B(u"1"_s)}
            << too + u"Rabatt -99999999999900 % wird weggelassen"_s;
    }

    void amountTooLargeForItsField()
    {
        QFETCH(TMaterial, article);
        QFETCH(QStringList, records);
        QFETCH(QString, error);
        DecimalSeparatorGuard locale(u',');
        RunFixture f;
        StartRun(f, RunSetup{});
        ConvertArticle(f.run, article);
        // A second, ordinary article shows that the run goes on and that nothing of the dropped
        // amount carries over.
        ConvertArticle(f.run, Article(u"2"_s, u"Muffe"_s).kunde(3));

        const QStringList next{u"A;N;2;01;Muffe;;2;0;ST;300;;ZUV; ;"_s, B(u"2"_s)};
        // Preise is appended after Data, so a P record would land behind the lines of article 2
        // and break the comparison; this is how the rows without a P record are checked.
        QCOMPARE(Lines(f.views.Data, 1) + Lines(f.views.Preise, 1), records + next);
        QCOMPARE(Lines(f.views.RichEdit_Error), error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(f.values.ArticleCount, 2);
    }

    void progressEveryHundredArticles()
    {
        DecimalSeparatorGuard locale(u',');
        RunFixture f;
        StartRun(f, RunSetup{});
        // Whatever StartRun reported is dropped, so that only the articles' progress is compared.
        f.reporter.statusHistory.clear();
        for (int i = 1; i <= 250; ++i) {
            // Three discount groups: each new one lets the window paint once.
            ConvertArticle(
                f.run, Article(QString::number(i), u"Rohr"_s).rabatt(QString::number(i % 3), u"5"_s, u"G"_s));
        }
        // The status changes at articles 100 and 200; the last 50 leave no further entry, and the
        // text stays at 200.
        QCOMPARE(f.reporter.statusHistory, (QStringList{u"100 / "_s, u"200 / "_s}));
        QCOMPARE(f.reporter.statusText(0), u"200 / "_s);
        // Two rounds come from the status changes and three from the new discount groups 1, 2 and
        // 0. The articles that meet a known group add none.
        QCOMPARE(f.reporter.eventRounds, 2 + 3);
        QCOMPARE(f.values.ArticleCount, 250);
        QCOMPARE(f.views.Rabatte.count(), 1 + 3);
    }

    // Groups are written exactly as a converter that scans the views line by line would write
    // them: the indexed prefix tests give the scan's answers, also where a test text matches a
    // line of another kind ("S;;ZUV;;;" begins "S;;ZUV;;;;" and "S;;ZUV;;;;;").
    void groupsMatchAPlainScan_data()
    {
        QTest::addColumn<QString>("hwgLang");
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make the random articles repeatable, so a failure can be run again.
        for (quint32 seed : {7u, 4711u}) {
            QTest::addRow("default text, seed %u", seed) << QString() << seed;
            // This text turns the default main-group line into "S;;ZUV;;;;;", which the test for
            // an empty product group matches from the first article on.
            QTest::addRow("main-group text \";\", seed %u", seed) << u";"_s << seed;
        }
    }

    // Keeps plain lists beside the views and decides for each article, by ScanStartsWith alone,
    // which group records have to be added. HasLineStartingWith must give the same answers before
    // the article is converted, and the views must hold the same lines afterwards.
    void groupsMatchAPlainScan()
    {
        QFETCH(QString, hwgLang);
        QFETCH(quint32, seed);
        DecimalSeparatorGuard locale(u',');
        RunFixture f;
        RunSetup setup;
        setup.hwgLang = hwgLang;
        StartRun(f, setup);

        // Codes that begin one another, empty codes and texts, the default main group, texts
        // beyond ASCII.
        const QStringList mainCodes{QString(), u"ZUV"_s, u"Z"_s, u"ZU"_s, u"1"_s};
        const QStringList mainTexts{QString(), u"ZUV Hauptwarengruppe"_s, u"Rohre"_s, u"Rohre;"_s,
                                    u"Maße € Ö"_s};
        const QStringList groupCodes{QString(), u"1"_s, u"10"_s, u"100"_s, u"1000"_s, u"ZUV"_s};
        const QStringList groupTexts{QString(), u"Bogen"_s, u"Bogen;"_s, u"Bögen ‰"_s};
        QRandomGenerator random(seed);
        auto pick = [&random](const QStringList& list) { return list.at(random.bounded(list.size())); };

        // The lists start with the header lines, because these can match a test text too.
        QStringList scanned = Lines(f.views.Waren);
        QStringList scannedRabatte = Lines(f.views.Rabatte);
        // The lists allow 5 x 5 x 6 x 4 = 600 combinations of main and product group, so 3000
        // articles meet known groups as well as new ones.
        for (int i = 0; i < 3000; ++i) {
            Article article(QString::number(i), u"Rohr"_s);
            article.hwg(pick(mainCodes), pick(mainTexts)).wg(pick(groupCodes), pick(groupTexts));
            article.rabatt(pick(groupCodes), u"5"_s, pick(groupTexts));

            // The same steps against plain lists.
            const TMaterial& m = article.m;
            // Falls back to the run's main group when the article has no main-group description; a
            // code alone changes nothing. A missing code is the first three characters of the
            // description.
            QString mainGroup = f.values.Hauptwarengruppe;
            if (!m.HWGBezeichnung.isEmpty()) {
                mainGroup = m.HWG.isEmpty() ? m.HWGBezeichnung.toString().left(3) : m.HWG.toString();
                const QString record = u"S;;"_s + mainGroup + u';' + m.HWGBezeichnung.toString() + u";;;"_s;
                QCOMPARE(HasLineStartingWith(record, f.views.Waren), ScanStartsWith(scanned, record));
                if (!ScanStartsWith(scanned, record))
                    scanned += record;
            }
            const QString wg = m.WG.isEmpty() ? m.WGBezeichnung.toString().left(4) : m.WG.toString();
            // The test text ends after the code, so the first description written for a group
            // wins, whereas a main group is looked up with its description.
            const QString test = u"S;;"_s + mainGroup + u";;"_s + wg + u';';
            // `scanned` may already hold a main-group record that the view gets only in
            // ConvertArticle. The answers still agree: its description is not empty and none in
            // the list begins with a semicolon, so the record cannot match a test text with two
            // semicolons there.
            QCOMPARE(HasLineStartingWith(test, f.views.Waren), ScanStartsWith(scanned, test));
            if (!ScanStartsWith(scanned, test))
                scanned += test + (m.WGBezeichnung.isEmpty() ? wg : m.WGBezeichnung.toString()) + u';';
            // A discount group needs a description but no code: an empty code is looked up as
            // "R;;;1;". The discount 5 is the same for all articles and appears as 500.
            if (!m.RabattgruppenBez.isEmpty()) {
                const QString r = u"R;;"_s + m.Rabattgruppe.toString() + u";1;"_s;
                QCOMPARE(HasLineStartingWith(r, f.views.Rabatte), ScanStartsWith(scannedRabatte, r));
                if (!ScanStartsWith(scannedRabatte, r))
                    scannedRabatte += r + u"500;"_s + m.RabattgruppenBez.toString() + u';';
            }

            ConvertArticle(f.run, article);
            // Comparing the count after each article stops the test at the first one that differs;
            // the full lines are compared only once, at the end.
            QCOMPARE(f.views.Waren.count(), scanned.size());
        }
        QCOMPARE(Lines(f.views.Waren), scanned);
        QCOMPARE(Lines(f.views.Rabatte), scannedRabatte);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in a source file, so its moc output has to be included below it.
QTEST_GUILESS_MAIN(TestArticleConverter)
#include "TestArticleConverter.moc"
