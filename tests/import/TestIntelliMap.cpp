/*
 * Checks how the headings of a price list are assigned to the numbered article fields, from the
 * first guess to the finished column table. RunIntelliMap suggests a heading per field,
 * StartingColumns combines such guesses with columns already found, and TakeOverMapping turns the
 * chosen headings into column numbers, reports missing fields and writes a log. The tests state
 * field contents as short "field=value" entries, which helpers convert to and from the arrays
 * indexed by field number. Fields and columns count from 1, and column 0 means that a field has
 * none.
 */
#include "import/FieldCatalogue.h"
#include "import/IntelliMap.h"
#include "ImportTestSupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// "field=text" entries; every other field empty.
FieldTexts Texts(const QStringList& entries)
{
    // Splits at the first equals sign, so the text itself may contain more of them: 2=a=b sets
    // field 2 to a=b. The number before it is used as an index unchecked, so a row must name an
    // existing field.
    FieldTexts texts;
    for (const QString& entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        texts[entry.left(eq).toInt()] = entry.mid(eq + 1);
    }
    return texts;
}

// The reverse of Texts(). Fields come out in ascending order and empty ones are left out, so the
// expected lists in the rows must be sorted by field number too.
QStringList Entries(const FieldTexts& texts)
{
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (!texts[i].isEmpty())
            entries.append(QString::number(i) + u'=' + texts[i]);
    }
    return entries;
}

// The same for a column table, where 0 marks a field without a column. Slot 0 is not listed,
// because field numbers begin at 1.
QStringList Entries(const SpaltenIndexTable& table)
{
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (table[i] != 0)
            entries.append(QString::number(i) + u'=' + QString::number(table[i]));
    }
    return entries;
}

// The labels TakeOverMapping expects for the fields, taken from the same function that labels the
// rows.
FieldTexts Captions()
{
    FieldTexts captions;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        captions[i] = FieldRowCaption(i);
    return captions;
}

} // namespace

// The tests follow the steps of a mapping: guess headings, choose starting columns, match expected
// headings, label the rows, take the choices over. The class keeps no members, so the tests can
// run in any order.
class TestIntelliMap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void guesses_data();
    void guesses();
    void startingColumns_data();
    void startingColumns();
    void matchExpectedHeadings();
    void captions();
    void takeOver_data();
    void takeOver();
    void takeOverLog();
};

void TestIntelliMap::guesses_data()
{
    QTest::addColumn<QStringList>("headerList");
    QTest::addColumn<QStringList>("choices");  // every field not named stays empty
    QTest::addColumn<QStringList>("expected"); // "field=heading" of a mapping file

    // Field 7 gets EINKAUF although NETTO stands further left: the synonyms are tried in their own
    // order, and the position of a column counts only within one synonym.
    QTest::newRow("synonym order decides before column order")
        << QStringList{u"NETTO"_s, u"EINKAUF"_s} << QStringList{u"7=EINKAUF"_s} << QStringList{};
    // One column serves fields 2 to 5 at once, and the second heading goes unused although it
    // contains BEZEICHNUNG as well.
    QTest::newRow("substring match, first matching column wins")
        << QStringList{u"WARENGRUPPENBEZEICHNUNG"_s, u"BEZEICHNUNGKURZ"_s}
        << QStringList{u"2=WARENGRUPPENBEZEICHNUNG"_s, u"3=WARENGRUPPENBEZEICHNUNG"_s,
                       u"4=WARENGRUPPENBEZEICHNUNG"_s, u"5=WARENGRUPPENBEZEICHNUNG"_s}
        << QStringList{};
    // Whole-heading matches are tried before partial ones. Field 2 therefore takes the third
    // column, BEZEICHNUNG1, although the first one already contains a synonym.
    QTest::newRow("a heading equal to the catalogue name wins over an earlier column holding a synonym")
        << QStringList{u"WARENGRUPPENBEZEICHNUNG"_s, u"BEZEICHNUNG2"_s, u"BEZEICHNUNG1"_s}
        << QStringList{u"2=BEZEICHNUNG1"_s, u"3=BEZEICHNUNG2"_s, u"4=WARENGRUPPENBEZEICHNUNG"_s,
                       u"5=WARENGRUPPENBEZEICHNUNG"_s}
        << QStringList{};
    // Field 14 shows the rule: RABATT is the fourth column and equals the synonym, so it beats
    // RABATTGRUPPE in the first, which merely contains it.
    QTest::newRow("a heading equal to a synonym wins over an earlier column holding it")
        << QStringList{u"RABATTGRUPPE"_s, u"WG"_s, u"WGTEXT"_s, u"RABATT"_s, u"RABATTGRUPPENTEXT"_s}
        << QStringList{u"2=WGTEXT"_s, u"4=RABATTGRUPPE"_s, u"5=RABATTGRUPPE"_s, u"13=RABATTGRUPPE"_s,
                       u"14=RABATT"_s}
        << QStringList{};
    // Case and punctuation do not matter for the comparison, but the result repeats the heading as
    // it is spelled in the list, here in lower case.
    QTest::newRow("a synonym with punctuation equals its heading key")
        << QStringList{u"NETTOPREIS"_s, u"ekpreis"_s} << QStringList{u"7=ekpreis"_s} << QStringList{};
    // Kurz-Bezeichnung is reduced to the key KURZBEZEICHNUNG before it is compared. Without it,
    // BEZEICHNUNG2 would be a candidate for field 2, being further left.
    QTest::newRow("the heading a mapping file expects wins over the synonyms")
        << QStringList{u"BEZEICHNUNG2"_s, u"KURZBEZEICHNUNG"_s}
        << QStringList{u"2=KURZBEZEICHNUNG"_s, u"3=BEZEICHNUNG2"_s} << QStringList{u"2=Kurz-Bezeichnung"_s};
    // Pins down how loose partial matching is: the digit alone gives field 3 the heading PREIS2.
    // Making the matcher stricter changes this result.
    QTest::newRow("Bezeichnung 2 splits: the digit 2 matches any heading with a 2")
        << QStringList{u"ARTIKELNR"_s, u"PREIS2"_s}
        << QStringList{u"1=ARTIKELNR"_s, u"2=ARTIKELNR"_s, u"3=PREIS2"_s} << QStringList{};
    QTest::newRow("one heading, several fields")
        << QStringList{u"GRUPPE"_s} << QStringList{u"4=GRUPPE"_s, u"5=GRUPPE"_s} << QStringList{};
    QTest::newRow("lower-case synonyms match upper-case keys")
        << QStringList{u"HAUPTGRUPPE"_s}
        << QStringList{u"4=HAUPTGRUPPE"_s, u"5=HAUPTGRUPPE"_s, u"27=HAUPTGRUPPE"_s} << QStringList{};
    QTest::newRow("header entries compared in upper case")
        << QStringList{u"ean"_s} << QStringList{u"11=ean"_s} << QStringList{};
    // Empty headings need to be excluded explicitly, since an empty text is contained in any other
    // text.
    QTest::newRow("empty entries never match")
        << QStringList{QString(), u"XY"_s, QString()} << QStringList{} << QStringList{};
    QTest::newRow("empty header list") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("a typical price list")
        << QStringList{u"ARTNR"_s, u"KURZTEXT"_s, u"LANGTEXT"_s, u"WGR"_s,
                       u"UVP"_s,   u"HEK"_s,      u"VPE"_s,      u"GTIN"_s}
        << QStringList{u"1=ARTNR"_s, u"2=KURZTEXT"_s, u"4=WGR"_s,       u"6=UVP"_s,
                       u"7=HEK"_s,   u"8=VPE"_s,      u"10=LANGTEXT"_s, u"11=GTIN"_s}
        << QStringList{};
}

void TestIntelliMap::guesses()
{
    QFETCH(QStringList, headerList);
    QFETCH(QStringList, choices);
    QFETCH(QStringList, expected);

    QCOMPARE(Entries(RunIntelliMap(headerList, Texts(expected))), choices);
    // Where no headings are expected, the call with one argument must give the same result as the
    // call with a table of empty texts.
    if (expected.isEmpty())
        QCOMPARE(Entries(RunIntelliMap(headerList)), choices);
}

void TestIntelliMap::startingColumns_data()
{
    QTest::addColumn<QStringList>("headerList");
    QTest::addColumn<QStringList>("found"); // "field=column" found by heading matching
    QTest::addColumn<QStringList>("columns");

    // Fields 4 and 5 keep the columns 1 and 2 handed in, and 2, 13 and 14 are filled by guessing.
    // A guess may reuse a column that is taken: column 2 serves fields 2 and 5.
    QTest::newRow("found columns kept, the other fields guessed")
        << QStringList{u"WG"_s, u"WGTEXT"_s, u"RABATT"_s, u"RABATTGRUPPE"_s}
        << QStringList{u"4=1"_s, u"5=2"_s} << QStringList{u"2=2"_s, u"4=1"_s, u"5=2"_s, u"13=4"_s, u"14=3"_s};
    // Column 2 has an empty heading and column 7 lies beyond the two entries, so both are dropped.
    // The guess then finds column 1 for field 1 and nothing for field 2.
    QTest::newRow("a found column without heading or past the list is guessed instead")
        << QStringList{u"ARTNR"_s, QString()} << QStringList{u"1=2"_s, u"2=7"_s} << QStringList{u"1=1"_s};
    // The found column is kept as a number. Going back through its heading ARTNR would end at
    // column 1, the first with that key, instead of 3.
    QTest::newRow("a guess takes the first of equal keys, a found column stays")
        << QStringList{u"ARTNR"_s, u"NAME"_s, u"ARTNR"_s} << QStringList{u"1=3"_s}
        << QStringList{u"1=3"_s, u"2=2"_s, u"8=2"_s};
    QTest::newRow("no headings: no columns") << QStringList{} << QStringList{u"1=1"_s} << QStringList{};
}

void TestIntelliMap::startingColumns()
{
    QFETCH(QStringList, headerList);
    QFETCH(QStringList, found);
    QFETCH(QStringList, columns);

    SpaltenIndexTable table{};
    for (const QString& entry : found)
        table[entry.section(u'=', 0, 0).toInt()] = entry.section(u'=', 1).toInt();
    QCOMPARE(Entries(StartingColumns(headerList, table)), columns);
}

void TestIntelliMap::matchExpectedHeadings()
{
    // As heading matching does: the last column with the key; an empty key matches nothing.
    const QStringList keys{u"ARTIKELNR"_s, u"KURZ"_s, u"ARTIKELNR"_s, QString()};
    // ARTIKELNR stands in columns 1 and 3, and the last one wins. Guessing and TakeOverMapping
    // take the first of equal keys, so the two rules must not be mixed up.
    QCOMPARE(Entries(MatchExpectedHeadings(keys)), QStringList{u"1=3"_s});
    // Field 1 has no expected text and falls back to its catalogue name, which gives column 3
    // again. The two dashes for field 3 leave an empty key, which must not find the empty fourth
    // heading.
    QCOMPARE(Entries(MatchExpectedHeadings(keys, Texts({u"2=Kurz"_s, u"3=--"_s}))),
             (QStringList{u"1=3"_s, u"2=2"_s}));
}

// The mark (*) does not mean that TakeOverMapping reports the field as missing: field 9 carries
// it, yet the rows of takeOver_data list fields 1, 2 and 5 only.
void TestIntelliMap::captions()
{
    // A row is labelled with the field's name, whatever heading a mapping file expects for it.
    QCOMPARE(FieldRowCaption(1), u"Artikel-Nr. (*)"_s);
    QCOMPARE(FieldRowCaption(2), u"Bezeichnung1 (*)"_s);
    QCOMPARE(FieldRowCaption(9), u"Verpackungseinheit (*)"_s);
    QCOMPARE(FieldRowCaption(10), u"Langtext"_s);
}

void TestIntelliMap::takeOver_data()
{
    QTest::addColumn<QStringList>("headerList");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QStringList>("table");
    // The returned list of missing required fields: each name is preceded by a carriage return,
    // and the text is empty if none is missing.
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("picked"); // "field=column" of items picked from the list

    // Laid out for the special cases below: NAME stands in columns 2 and 5, and column 3 has no
    // heading.
    const QStringList keys{u"ARTIKELNR"_s, u"NAME"_s, QString(), u"GRUPPE"_s, u"NAME"_s};
    QTest::newRow("choices select their columns")
        << keys << QStringList{u"1=ARTIKELNR"_s, u"2=NAME"_s, u"5=GRUPPE"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=4"_s} << QString() << QStringList{};
    QTest::newRow("a key typed in lower case selects the column")
        << keys << QStringList{u"1=artikelnr"_s, u"2=Name"_s, u"5=gruppe"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=4"_s} << QString() << QStringList{};
    // Choices are compared with the keys regardless of case, but they are not reduced to keys
    // themselves. Artikel-Nr. with its punctuation finds no column, so field 1 stays at 0 and is
    // reported.
    QTest::newRow("a heading as the workbook shows it selects nothing")
        << keys << QStringList{u"1=Artikel-Nr."_s, u"2=NAME"_s, u"5=GRUPPE"_s}
        << QStringList{u"2=2"_s, u"5=4"_s} << u"\rArtikel-Nr."_s << QStringList{};
    QTest::newRow("two fields on one heading both get the column")
        << keys << QStringList{u"1=ARTIKELNR"_s, u"2=GRUPPE"_s, u"5=GRUPPE"_s}
        << QStringList{u"1=1"_s, u"2=4"_s, u"5=4"_s} << QString() << QStringList{};
    QTest::newRow("equal keys: the first column")
        << keys << QStringList{u"1=ARTIKELNR"_s, u"2=NAME"_s, u"5=NAME"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=2"_s} << QString() << QStringList{};
    QTest::newRow("no choices: every required field missing")
        << keys << QStringList{} << QStringList{} << u"\rArtikel-Nr.\rBezeichnung1\rWarengruppenbezeichnung"_s
        << QStringList{};
    QTest::newRow("empty header list")
        << QStringList{} << QStringList{u"1=ARTIKELNR"_s} << QStringList{}
        << u"\rArtikel-Nr.\rBezeichnung1\rWarengruppenbezeichnung"_s << QStringList{};
    // Fields 2 and 5 both choose NAME. Field 5 was picked as column 5 and keeps it, while field 2
    // has no pick and gets the first match, column 2.
    QTest::newRow("equal keys: the column picked from the list counts")
        << keys << QStringList{u"1=ARTIKELNR"_s, u"2=NAME"_s, u"5=NAME"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=5"_s} << QString() << QStringList{u"5=5"_s};
    // Column 5 was picked for field 5, but its key is NAME and the choice says GRUPPE. The text
    // decides, which leads to column 4.
    QTest::newRow("a picked column whose key is not the choice does not count")
        << keys << QStringList{u"1=ARTIKELNR"_s, u"2=NAME"_s, u"5=GRUPPE"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=4"_s} << QString() << QStringList{u"5=5"_s};
}

void TestIntelliMap::takeOver()
{
    QFETCH(QStringList, headerList);
    QFETCH(QStringList, choices);
    QFETCH(QStringList, table);
    QFETCH(QString, missing);
    QFETCH(QStringList, picked);

    SpaltenIndexTable columns;
    columns.fill(9); // the table handed in plays no part
    SpaltenIndexTable pickedColumns{};
    for (const QString& entry : picked)
        pickedColumns[entry.section(u'=', 0, 0).toInt()] = entry.section(u'=', 1).toInt();
    QCOMPARE(TakeOverMapping(Texts(choices), headerList, Captions(), columns, pickedColumns), missing);
    QCOMPARE(Entries(columns), table);
    // Runs after TakeOverMapping has filled the table, since it compares against that result: both
    // functions must assign the same columns.
    QCOMPARE(ChoiceColumns(Texts(choices), headerList, pickedColumns), columns);
}

void TestIntelliMap::takeOverLog()
{
    test::TemporaryLog log;
    SpaltenIndexTable columns{};
    const QStringList keys{u"ARTIKELNR"_s, u"KURZ"_s};
    QCOMPARE(TakeOverMapping(Texts({u"1=artikelnr"_s, u"2=KURZ"_s, u"3=LANG"_s}), keys, Captions(), columns),
             u"\rWarengruppenbezeichnung"_s);

    // The log counts columns from 0 while the table counts from 1, so the first column appears as
    // 0. here. LANG matches no heading, which is why field 3 has no line with a column.
    QStringList expected{
        u"Intelly Map übernehmen"_s,
        u"FKopfBezeichnungen.count=2"_s,
        u"Intelly MAP Artikel Feld: Artikel-Nr. (*) zu  ExcelSpalteName: artikelnr"_s,
        u"Intelly Mapping Spalte: 0. ARTIKELNR  nach Artikel-Nr."_s,
        u"Intelly MAP Artikel Feld: Bezeichnung1 (*) zu  ExcelSpalteName: KURZ"_s,
        u"Intelly Mapping Spalte: 1. KURZ  nach Bezeichnung1"_s,
        u"Intelly MAP Artikel Feld: Bezeichnung2 (*) zu  ExcelSpalteName: LANG"_s,
    };
    for (int i = 4; i <= ArtikelFeldAnzahl; ++i)
        expected.append(u"Intelly Mapping nicht möglich für: "_s + ArtikelFeldName(i));
    // Each entry is the field name followed directly by its column: Bezeichnung12 is Bezeichnung1
    // with column 2, and Bezeichnung20 is Bezeichnung2 with column 0. A 0 adds the line about a
    // possibly missing column.
    expected +=
        QStringList{u"Info Mapping :Artikel-Nr.1"_s, u"Info Mapping :Bezeichnung12"_s,
                    u"Info Mapping :Bezeichnung20"_s, u"Info: potentiell fehlende Spalte: Bezeichnung2"_s};
    // This closing summary ends at field 9, unlike the loop above, which covers the remaining
    // fields up to the last.
    for (int i = 4; i <= 9; ++i) {
        expected.append(u"Info Mapping :"_s + ArtikelFeldName(i) + u'0');
        expected.append(u"Info: potentiell fehlende Spalte: "_s + ArtikelFeldName(i));
    }
    // The whole log is compared, so an extra, missing or reordered line fails the test.
    QCOMPARE(log.messages(), expected);
}

} // namespace zz

// The functions under test work on plain lists and tables, so an application object without a user
// interface is enough.
QTEST_GUILESS_MAIN(zz::TestIntelliMap)
#include "TestIntelliMap.moc"
