/*
 * Tests ReadArtikelFromExcel, which turns the rows of a price list into TMaterial records for a
 * callback, and the choice of the CellSource behind it. A typical test fills a FakeWorkbook, runs
 * the reader through FakeFactory, then compares the articles, error lines, dialog calls and
 * open/close counts. StringSink collects the messages, while MappingDialogReporter stands in for
 * the dialog that is asked when required headings are missing. The reader mode and the setup left
 * by ReadColumnMapping are program-wide state, so init resets them and a mapping file must be read
 * before the run it is meant for.
 */
#include "app/MakeCellSource.h"
#include "import/ColumnMapping.h"
#include "import/csv/CsvCellSource.h"
#include "import/FieldCatalogue.h"
#include "import/SpreadsheetReader.h"
#include "import/xls/XlsCellSource.h"
#include "import/xlsx/AutomationCellSource.h"
#include "import/xlsx/XlsxCellSource.h"
#include "ImportTestSupport.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "xlsx/XlsxTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

using test::WriteFile;

// With the fake source no file is opened under this name. It matters as text, since it reappears
// in log and error lines, and its suffix steers the choice of the cell source.
const QString Path = u"/daten/Preisliste.xlsx"_s;

// These three headings are enough for a table to be accepted without the dialog. The third column
// must exist, but its cells may stay empty, so many data rows below have only two entries.
const QStringList MinimalHeadings{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s};

// "ArtikelNr|Bezeichnung1" of every article handed to the callback.
struct Articles {
    QStringList seen;
    // The returned function holds a pointer to this object, so the Articles must outlive the run.
    // An empty description still leaves the separator, as in "A2|".
    ArticleCallback callback()
    {
        return [this](const TMaterial& m) { seen.append(m.ArtikelNr.toString() + u'|' + m.Bezeichnung1); };
    }
};

// QString::number writes a point whatever decimal separator is set, so "12,50" read under a comma
// separator is compared as "12.50". Rounding to two places also hides the binary error of the
// floating-point value.
QString Money(long double value)
{
    return QString::number(static_cast<double>(value), 'f', 2);
}

} // namespace

// Qt Test runs each private slot as a test, except init and cleanupTestCase, which it calls
// itself, and the _data slots. A slot named like a test plus _data supplies that test's rows, and
// QFETCH must use the column names and types declared there.
class TestSpreadsheetReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and again before every data row, so no case depends on the one before
    // it.
    void init()
    {
        InitExcelSpaltenNamen();
        // readerModeAndLog switches the mode off for one of its rows. A failing QCOMPARE returns
        // from the test at once, so the reset belongs here and not at the end of that test.
        SetUseInternalReader(true);
        // The result is dropped on purpose: taking the setup is what keeps a heading row left by
        // an earlier case out of the next run.
        TakeMappingFileSetup();
    }
    // No init follows the last test, so the mode is set back once more here.
    void cleanupTestCase() { SetUseInternalReader(true); }

    void rowLoop_data();
    void rowLoop();
    void thousandRows();
    void rejectedTable();
    void articleFields();
    void groupAndPairRules_data();
    void groupAndPairRules();
    void longTextLineBreaks_data();
    void longTextLineBreaks();
    void messagesInReadOrder();
    void failuresCloseAndPassOn_data();
    void failuresCloseAndPassOn();
    void unreadableCellIsEmpty();
    void readerModeAndLog_data();
    void readerModeAndLog();
    void cellSourceOfReaderMode_data();
    void cellSourceOfReaderMode();
    void headingRowOfMappingFile_data();
    void headingRowOfMappingFile();
    void headingRowLastsOneRun();
};

void TestSpreadsheetReader::rowLoop_data()
{
    QTest::addColumn<QList<QStringList>>("dataRows");
    QTest::addColumn<QStringList>("articles");

    // The first data row already ends the reading, so the valid article A2 below it must not
    // appear either.
    QTest::newRow("row 2 without article number: no callback")
        << QList<QStringList>{{QString(), u"Schraube"_s, u"Schrauben"_s},
                              {u"A2"_s, u"Mutter"_s, u"Muttern"_s}}
        << QStringList{};
    // The two end conditions differ: a row without article number is not passed on, whereas a row
    // with a number but no description still reaches the callback and is the last one. A3 proves
    // the stop.
    QTest::newRow("article without first description is passed on, then reading stops")
        << QList<QStringList>{{u"A1"_s, u"Schraube"_s}, {u"A2"_s, QString()}, {u"A3"_s, u"Mutter"_s}}
        << QStringList{u"A1|Schraube"_s, u"A2|"_s};
    QTest::newRow("description without article number ends the reading")
        << QList<QStringList>{{u"A1"_s, u"Schraube"_s}, {QString(), u"Mutter"_s}, {u"A3"_s, u"Dübel"_s}}
        << QStringList{u"A1|Schraube"_s};
    // The emptiness test has to look at the cleaned text. " {[]} " is not empty as read, but
    // nothing is left once brackets and blanks are gone, so the row ends the list like a blank
    // one.
    QTest::newRow("article number of removed characters only counts as empty")
        << QList<QStringList>{{u"A1"_s, u"Schraube"_s}, {u" {[]} "_s, u"Mutter"_s}, {u"A3"_s, u"Dübel"_s}}
        << QStringList{u"A1|Schraube"_s};
    // The semicolon is replaced by a comma, not removed, and the tab counts as white space to
    // trim. The empty row {} ends the reading.
    QTest::newRow("cells are cleaned and trimmed")
        << QList<QStringList>{{u"  A1\t"_s, u"Schraube; verzinkt"_s}, {}}
        << QStringList{u"A1|Schraube, verzinkt"_s};
    // A table with headings only is valid: the run returns 0 and not the -1 of a rejected table.
    QTest::newRow("no data rows at all") << QList<QStringList>{} << QStringList{};
}

void TestSpreadsheetReader::rowLoop()
{
    QFETCH(QList<QStringList>, dataRows);
    QFETCH(QStringList, articles);

    test::FakeWorkbook book;
    book.rows.push_back(MinimalHeadings);
    for (const QStringList& row : dataRows)
        book.rows.push_back(row);
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    Articles seen;

    QCOMPARE(ReadArtikelFromExcel(Path, errors, false, seen.callback(), reporter, test::FakeFactory(book)),
             0);
    QCOMPARE(seen.seen, articles);
    QCOMPARE(reporter.dialogCalls, 0);
    // Exactly one open and one close, also when the list ends early at a row in the middle.
    QCOMPARE(book.opened, 1);
    QCOMPARE(book.closed, 1);
}

void TestSpreadsheetReader::thousandRows()
{
    test::FakeWorkbook book;
    book.rows.push_back(MinimalHeadings);
    QStringList expected;
    for (int i = 1; i <= 1000; ++i) {
        book.rows.push_back({u"N"_s + QString::number(i), u"Artikel "_s + QString::number(i)});
        expected.append(u"N"_s + QString::number(i) + u"|Artikel "_s + QString::number(i));
    }
    // The end row has a description, so it is the missing article number that ends the list. The
    // complete row X below it would show up in the result if the loop ran on.
    book.rows.push_back({QString(), u"nach dem Ende"_s});
    book.rows.push_back({u"X"_s, u"nicht gelesen"_s});
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    Articles seen;

    QCOMPARE(ReadArtikelFromExcel(Path, errors, false, seen.callback(), reporter, test::FakeFactory(book)),
             0);
    QCOMPARE(seen.seen, expected);
    // Only the three mapped columns are read, in every row up to and including the one without
    // article number; nothing below it.
    QCOMPARE(book.readsAfterHeading, 3 * 1001);
    // The column numbers count from 0. The extra parentheses are needed because the preprocessor
    // would otherwise split the macro argument at the commas inside the braces.
    QCOMPARE(book.wantedColumns, (std::vector<int>{0, 1, 2}));
}

// "Nummer" is not accepted as the article number heading, so a required column is missing. The
// reader then reports it, asks the dialog once, and on cancel returns -1 without touching a data
// row, yet still closes the workbook.
void TestSpreadsheetReader::rejectedTable()
{
    test::FakeWorkbook book;
    book.rows = {{u"Nummer"_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s}, {u"A1"_s, u"Schraube"_s}};
    test::StringSink errors;
    test::MappingDialogReporter reporter; // cancels the dialog
    Articles seen;

    QCOMPARE(ReadArtikelFromExcel(Path, errors, false, seen.callback(), reporter, test::FakeFactory(book)),
             -1);
    QVERIFY(seen.seen.isEmpty());
    QCOMPARE(reporter.dialogCalls, 1);
    QCOMPARE(reporter.messages,
             QStringList{u"Tabelle enthält fehlende notwendige Kopfdaten! \rArtikel-Nr."_s});
    // Only the last line is compared, so messages written earlier while the headings are examined
    // do not matter here.
    QCOMPARE(errors.lines.last(), u"Info Ungültige Tabelle: "_s + Path);
    QCOMPARE(book.readsAfterHeading, 0);
    QCOMPARE(book.closed, 1);
}

void TestSpreadsheetReader::articleFields()
{
    // Prices are parsed with the current decimal separator. The guard fixes it to a comma, so the
    // expected values do not depend on the machine's settings.
    test::DecimalSeparatorGuard comma(u',');
    test::FakeWorkbook book;
    QStringList headings;
    // Prepending puts field 1 in the last column and field ArtikelFeldAnzahl in the first. A
    // reader that took columns by position instead of by heading would fill the wrong members.
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        headings.prepend(ArtikelFeldName(i)); // columns in reverse catalogue order
    book.rows.push_back(headings);
    QStringList row(ArtikelFeldAnzahl);
    // Turns a field number, counted from 1, into its column in the reversed table: field 1 is at
    // index ArtikelFeldAnzahl - 1 and the last field at index 0. This must stay in step with the
    // prepend above.
    auto set = [&row](int field, const QString& text) { row[ArtikelFeldAnzahl - field] = text; };
    set(1, u"12345678901234567890"_s);
    set(2, u"Schraube €, αβ"_s);
    set(3, u"verzinkt"_s);
    set(4, u"WG123"_s);
    set(5, u"Befestigung €α"_s);
    set(6, u"12,50"_s);
    set(7, u"9.99"_s);
    set(8, u"Stück"_s);
    set(9, u"100"_s);
    set(10, u"Zeile 1"_s);
    set(11, u"4006381333931"_s);
    set(12, u"SCHR-M8"_s);
    set(13, u"R1"_s);
    set(14, u"35%"_s);
    set(15, u"Schrauben"_s);
    // Quantity and price of tier k are fields 14 + 2k and 15 + 2k: tier 1 uses 16 and 17, tier 5
    // uses 24 and 25. Tier 1 gets quantity 10 at "9,5", tier 5 gets 50 at "5,5".
    for (int k = 1; k <= 5; ++k) {
        set(14 + 2 * k, QString::number(10 * k));
        set(15 + 2 * k, QString::number(10 - k) + u",5"_s);
    }
    set(26, u"HWG1"_s);
    set(27, u"Hauptgruppe"_s);
    book.rows.push_back(row);
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    std::optional<TMaterial> article;

    QCOMPARE(
        ReadArtikelFromExcel(
            Path, errors, false, [&](const TMaterial& m) { article = m; }, reporter, test::FakeFactory(book)),
        0);
    // Without this check a run that delivers no article would dereference an empty optional below.
    QVERIFY(article);
    const TMaterial& m = *article;
    // Several members have a fixed capacity and cut longer input without rejecting the article: 20
    // digits become 15 here, "WG123" becomes "WG12", "Stück" becomes "Stüc" and "HWG1" becomes
    // "HWG".
    QCOMPARE(m.ArtikelNr.toString(), u"123456789012345"_s);
    QCOMPARE(m.Bezeichnung1, u"Schraube €, αβ"_s);
    QCOMPARE(m.Bezeichnung2, u"verzinkt"_s);
    QCOMPARE(m.WG.toString(), u"WG12"_s);
    // This member cannot hold the Greek letter, which turns into a question mark, while the euro
    // sign survives. Bezeichnung1 above keeps both αβ and the euro sign.
    QCOMPARE(m.WGBezeichnung.toString(), u"Befestigung €?"_s);
    QCOMPARE(Money(m.Listenpreis), u"12.50"_s);
    QCOMPARE(Money(m.Kundenpreis), u"9.99"_s);
    QCOMPARE(m.ME.toString(), u"Stüc"_s);
    QCOMPARE(m.VPE, std::int64_t(100));
    QCOMPARE(m.Langtext, u"Zeile 1"_s);
    QCOMPARE(m.EAN.toString(), u"4006381333931"_s);
    QCOMPARE(m.Matchcode.toString(), u"SCHR-M8"_s);
    QCOMPARE(m.Rabattgruppe.toString(), u"R1"_s);
    QCOMPARE(m.Rabatt, u"35%"_s);
    QCOMPARE(m.RabattgruppenBez.toString(), u"Schrauben"_s);
    for (int k = 1; k <= 5; ++k) {
        // Staffel counts from 0 and the tier numbers in the headings from 1, hence k - 1.
        QCOMPARE(m.Staffel[k - 1].Menge, 10 * k);
        QCOMPARE(Money(m.Staffel[k - 1].Preis), QString::number(10 - k) + u".50"_s);
    }
    QCOMPARE(m.HWG.toString(), u"HWG"_s);
    QCOMPARE(m.HWGBezeichnung.toString(), u"Hauptgruppe"_s);
    // None of the cells filled above supplies this member, so it must still hold its initial NUL
    // character.
    QCOMPARE(m.Textkennzeichen, u'\0');
    // "9.99" has a point where a comma is expected, so it is converted and reported. "12,50" and
    // the tier prices already fit, so exactly one such line may appear.
    QCOMPARE(errors.lines.filter(u"Info Money"_s),
             QStringList{u"Info Money (Nur Zahl erwartet) . -> , : 9.99"_s});
}

void TestSpreadsheetReader::groupAndPairRules_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("rabatt");  // Rabattgruppe|Rabatt|RabattgruppenBez
    QTest::addColumn<QString>("staffel"); // Menge:Preis of slots 1 to 5
    QTest::addColumn<qint64>("vpe");

    const QStringList base = MinimalHeadings;
    const QStringList baseCells{u"A1"_s, u"Schraube"_s, u"Gruppe"_s};
    // The three discount columns count only together. With Rabatt missing, the group and its name
    // are dropped although their cells are filled.
    QTest::newRow("discount group without Rabatt column stays empty")
        << base + QStringList{u"Rabattgruppe"_s, u"Rabattgruppenbezeichnung"_s}
        << baseCells + QStringList{u"R1"_s, u"Schrauben"_s} << u"||"_s
        << u"0:0.00 0:0.00 0:0.00 0:0.00 0:0.00"_s << qint64(1);
    QTest::newRow("discount group read as a whole")
        << base + QStringList{u"Rabattgruppe"_s, u"Rabatt"_s, u"Rabattgruppenbezeichnung"_s}
        << baseCells + QStringList{u"R1"_s, u"35"_s, u"Schrauben"_s} << u"R1|35|Schrauben"_s
        << u"0:0.00 0:0.00 0:0.00 0:0.00 0:0.00"_s << qint64(1);
    // A tier needs both of its columns. Pair 2 lacks the price, so its quantity 10 is ignored, and
    // pair 3 stays in slot 3 instead of moving up: 5:1.50, 0:0.00, 20:0.75.
    QTest::newRow("quantity of pair 2 without its price: slot 2 stays zero")
        << base + QStringList{u"Staffelmenge1"_s, u"Staffelpreis1"_s, u"Staffelmenge2"_s, u"Staffelmenge3"_s,
                              u"Staffelpreis3"_s}
        << baseCells + QStringList{u"5"_s, u"1,5"_s, u"10"_s, u"20"_s, u"0,75"_s} << u"||"_s
        << u"5:1.50 0:0.00 20:0.75 0:0.00 0:0.00"_s << qint64(1);
    // Unlike a missing column, an unusable quantity does not discard the pair: "zehn" becomes 0
    // and the price 2.00 is kept.
    QTest::newRow("quantity that is no whole number gives 0")
        << base + QStringList{u"Staffelmenge1"_s, u"Staffelpreis1"_s}
        << baseCells + QStringList{u"zehn"_s, u"2"_s} << u"||"_s << u"0:2.00 0:0.00 0:0.00 0:0.00 0:0.00"_s
        << qint64(1);
    // A packing unit that is not a whole number falls back to 1 and is not rounded. The cases
    // without such a column expect 1 as well, so 1 is the default and 0 does not occur here.
    QTest::newRow("packing unit 2,5 gives 1")
        << base + QStringList{u"VPE"_s} << baseCells + QStringList{u"2,5"_s} << u"||"_s
        << u"0:0.00 0:0.00 0:0.00 0:0.00 0:0.00"_s << qint64(1);
    QTest::newRow("empty packing unit gives 1")
        << base + QStringList{u"Verpackungseinheit"_s} << baseCells + QStringList{QString()} << u"||"_s
        << u"0:0.00 0:0.00 0:0.00 0:0.00 0:0.00"_s << qint64(1);
    // Surrounding blanks are trimmed before the number is parsed, so " 12 " gives 12.
    QTest::newRow("packing unit read")
        << base + QStringList{u"Verpackungseinheit"_s} << baseCells + QStringList{u" 12 "_s} << u"||"_s
        << u"0:0.00 0:0.00 0:0.00 0:0.00 0:0.00"_s << qint64(12);
}

void TestSpreadsheetReader::groupAndPairRules()
{
    QFETCH(QStringList, headings);
    QFETCH(QStringList, cells);
    QFETCH(QString, rabatt);
    QFETCH(QString, staffel);
    QFETCH(qint64, vpe);

    test::DecimalSeparatorGuard comma(u',');
    test::FakeWorkbook book;
    book.rows = {headings, cells};
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    std::optional<TMaterial> article;
    QCOMPARE(
        ReadArtikelFromExcel(
            Path, errors, false, [&](const TMaterial& m) { article = m; }, reporter, test::FakeFactory(book)),
        0);
    QVERIFY(article);
    QCOMPARE(article->Rabattgruppe.toString() + u'|' + article->Rabatt + u'|' +
                 article->RabattgruppenBez.toString(),
             rabatt);
    QStringList slots;
    // Writes the slots in order as "quantity:price", so one string comparison also shows a tier
    // that landed in the wrong slot.
    for (const StaffelSlot& slot : article->Staffel)
        slots.append(QString::number(slot.Menge) + u':' + Money(slot.Preis));
    QCOMPARE(slots.join(u' '), staffel);
    QCOMPARE(article->VPE, vpe);
}

void TestSpreadsheetReader::longTextLineBreaks_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("langtext");
    QTest::addColumn<QString>("bezeichnung2");

    // The cell ends in a line feed that neither expectation contains: the end of the text is
    // trimmed even when breaks are kept.
    QTest::newRow("kept") << true << u"Zeile 1\r\nZeile 2"_s << u"Teil A  Teil B"_s;
    // Carriage return and line feed are replaced one by one, so a Windows line break leaves two
    // blanks.
    QTest::newRow("turned into blanks") << false << u"Zeile 1  Zeile 2"_s << u"Teil A  Teil B"_s;
}

void TestSpreadsheetReader::longTextLineBreaks()
{
    QFETCH(bool, keep);
    QFETCH(QString, langtext);
    QFETCH(QString, bezeichnung2);

    test::FakeWorkbook book;
    book.rows = {MinimalHeadings + QStringList{u"Langtext"_s, u"Bezeichnung2"_s},
                 {u"A1"_s, u"Schraube"_s, u"G"_s, u"Zeile 1\r\nZeile 2\n"_s, u"Teil A\r\nTeil B"_s}};
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    std::optional<TMaterial> article;
    QCOMPARE(
        ReadArtikelFromExcel(
            Path, errors, keep, [&](const TMaterial& m) { article = m; }, reporter, test::FakeFactory(book)),
        0);
    QVERIFY(article);
    QCOMPARE(article->Langtext, langtext);
    QCOMPARE(article->Bezeichnung2, bezeichnung2); // only the long text keeps its breaks
}

void TestSpreadsheetReader::messagesInReadOrder()
{
    test::DecimalSeparatorGuard comma(u',');
    test::FakeWorkbook book;
    // Columns in an order unlike the reading order: the messages follow the field order.
    book.rows = {{u"Staffelpreis1"_s, u"HauptWarengruppe"_s, u"Listenpreis"_s, u"Bezeichnung1"_s,
                  u"Staffelmenge1"_s, u"Artikel-Nr."_s, u"Warengruppenbezeichnung"_s},
                 {u"1.5"_s, u"H;1"_s, u"x"_s, u"B{1}"_s, u"2"_s, u"A;1"_s, u"G"_s}};
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    Articles seen;
    QCOMPARE(ReadArtikelFromExcel(Path, errors, false, seen.callback(), reporter, test::FakeFactory(book)),
             0);
    // Staffelpreis1 is the first column but its message comes last. "B{1}" gives one line per
    // removed character and then a summary, "A;1" only the summary. For "x" the attempt to swap
    // the separator is reported and then its failure; for "1.5" the swap works, so the second line
    // is missing.
    const QStringList expected{
        u"Info: Ungültige Eingabedaten in:A;1->A,1"_s,
        u"Info: Ungültiges Zeichen \"{\" 007Bhex entfernt aus:B{1}"_s,
        u"Info: Ungültiges Zeichen \"}\" 007Dhex entfernt aus:B{1}"_s,
        u"Info: Ungültige Eingabedaten in:B{1}->B1"_s,
        u"Info Money (Nur Zahl erwartet) . -> , : x"_s,
        u"Error Money (Nur Zahl erwartet) . -> , fehlgeschlagen : x"_s,
        u"Info: Ungültige Eingabedaten in:H;1->H,1"_s,
        u"Info Money (Nur Zahl erwartet) . -> , : 1.5"_s,
    };
    // Anything logged before the first data message is skipped. From there on the list must match
    // to the end, so an additional or repeated message fails the test.
    const qsizetype first = errors.lines.indexOf(expected.first());
    QVERIFY2(first >= 0, qPrintable(errors.lines.join(u'\n')));
    QCOMPARE(errors.lines.mid(first), expected);
}

// "opened" is 0 only where opening itself fails. "articles" counts callback calls, including the
// one that throws.
void TestSpreadsheetReader::failuresCloseAndPassOn_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("articles");
    QTest::addColumn<int>("opened");

    QTest::newRow("workbook cannot be opened") << u"open"_s << 0 << 0;
    QTest::newRow("heading cell cannot be read") << u"heading"_s << 0 << 1;
    QTest::newRow("workbook damaged below the heading") << u"damaged"_s << 1 << 1;
    QTest::newRow("callback fails") << u"callback"_s << 1 << 1;
}

void TestSpreadsheetReader::failuresCloseAndPassOn()
{
    QFETCH(QString, failure);
    QFETCH(int, articles);
    QFETCH(int, opened);

    test::FakeWorkbook book;
    book.rows = {MinimalHeadings, {u"A1"_s, u"Schraube"_s}, {u"A2"_s, u"Mutter"_s}};
    // The four failures are injected in different places: a flag for opening, a failing cell for
    // the heading, a special source for the damage, and the callback itself.
    book.failOpen = failure == u"open"_s;
    // Column 1, row 0, both counted from 0: the heading Bezeichnung1. A failure here ends the run,
    // whereas the same failure in a data row only gives an empty cell, as unreadableCellIsEmpty
    // shows.
    if (failure == u"heading"_s)
        book.failingCells.push_back({1, 0});
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    test::TemporaryLog log;
    int calls = 0;
    const auto callback = [&](const TMaterial&) {
        ++calls;
        if (failure == u"callback"_s)
            throw Error(u"Ausgabe voll"_s);
    };
    auto factory = test::FakeFactory(book);
    // Damage needs its own source because an ordinary unreadable cell is swallowed.
    // WorkbookDamaged must get through the reader even from a data cell, or a broken file would
    // look like a short price list.
    CellSourceFactory damagedFactory = [&](bool internal) -> std::unique_ptr<CellSource> {
        class Damaged : public test::FakeCellSource {
        public:
            using FakeCellSource::FakeCellSource;
            QString readCell(int column, int row) override
            {
                // Rows count from 0, so this is the row of A2. A1 has been delivered by then,
                // which gives the one expected call.
                if (row == 2)
                    throw WorkbookDamaged(u"Die Arbeitsmappe ist beschädigt."_s);
                return FakeCellSource::readCell(column, row);
            }
        };
        (void)internal;
        return std::make_unique<Damaged>(book);
    };

    // The macro accepts Error and types derived from it, so the damage exception passes only as
    // long as it derives from Error.
    QVERIFY_THROWS_EXCEPTION(Error, ReadArtikelFromExcel(Path, errors, false, callback, reporter,
                                                         failure == u"damaged"_s ? damagedFactory : factory));
    QCOMPARE(calls, articles);
    QCOMPARE(book.opened, opened);
    // Closing is expected once in every case, even when opening failed and "opened" is 0.
    QCOMPARE(book.closed, 1);
    QCOMPARE(log.messages().first(), u"Open Excel"_s + Path);
    // The closing line has to be logged on the way out of the exception as well, and nothing may
    // be logged after it.
    QCOMPARE(log.messages().last(), u"Close Excel"_s);
}

void TestSpreadsheetReader::unreadableCellIsEmpty()
{
    test::FakeWorkbook book;
    book.rows = {MinimalHeadings + QStringList{u"EAN"_s},
                 {u"A1"_s, u"Schraube"_s, u"G"_s, u"123"_s},
                 {u"A2"_s, u"Mutter"_s, u"G"_s, u"456"_s}};
    // The pairs are column and row, both counted from 0, so {3, 1} is the fourth column of sheet
    // row 2.
    book.failingCells.push_back({3, 1}); // the EAN of row 2
    book.failingCells.push_back({1, 2}); // the description of row 3
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    QStringList eans;
    Articles seen;
    const auto callback = [&](const TMaterial& m) {
        eans.append(m.EAN.toString());
        seen.callback()(m);
    };
    QCOMPARE(ReadArtikelFromExcel(Path, errors, false, callback, reporter, test::FakeFactory(book)), 0);
    // The unreadable EAN does not hold back A1. The unreadable description acts like an empty one:
    // A2 is still passed on with nothing after the separator.
    QCOMPARE(seen.seen, (QStringList{u"A1|Schraube"_s, u"A2|"_s}));
    QCOMPARE(eans, (QStringList{QString(), u"456"_s}));
    // An unreadable data cell is skipped silently, without a line about the cell in the error
    // output.
    QVERIFY(errors.lines.filter(u"Zelle"_s).isEmpty());
}

void TestSpreadsheetReader::readerModeAndLog_data()
{
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QString>("openedLine");

    QTest::newRow("internal reader") << true << u"Opened internal Excel-Reader:"_s + Path;
    QTest::newRow("spreadsheet application") << false << u"Opened Excel:"_s + Path;
}

void TestSpreadsheetReader::readerModeAndLog()
{
    QFETCH(bool, internal);
    QFETCH(QString, openedLine);

    SetUseInternalReader(internal);
    test::FakeWorkbook book;
    book.rows = {MinimalHeadings, {u"A1"_s, u"Schraube"_s}};
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    test::TemporaryLog log;
    Articles seen;
    QCOMPARE(ReadArtikelFromExcel(Path, errors, false, seen.callback(), reporter, test::FakeFactory(book)),
             0);
    // One entry means the factory was called once, and its value shows that the global mode was
    // handed on unchanged.
    QCOMPARE(book.createdInternal, std::vector<bool>{internal});
    QCOMPARE(UseInternalReader(), internal); // the reader never changes the flag
    const QStringList lines = log.messages();
    // Two lines are needed because the first is written before the workbook is open and does not
    // depend on the mode. Only the second names the reader that was used.
    QCOMPARE(lines.mid(0, 2), (QStringList{u"Open Excel"_s + Path, openedLine}));
    QCOMPARE(lines.last(), u"Close Excel"_s);
    QVERIFY(lines.filter(u"Readline:"_s).isEmpty()); // the row trace is below the log's threshold
}

void TestSpreadsheetReader::cellSourceOfReaderMode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QString>("source");
    QTest::newRow("a workbook, internal reader") << Path << true << u"xlsx"_s;
    QTest::newRow("a workbook, spreadsheet application") << Path << false << u"automation"_s;
    // For text files the mode makes no difference; only workbooks are divided between the internal
    // readers and the application. The upper-case .TSV and .XLS show that the suffix is compared
    // without regard to case.
    QTest::newRow("CSV text, internal reader") << u"/daten/Preisliste.csv"_s << true << u"text"_s;
    QTest::newRow("tab-separated text, spreadsheet application")
        << u"/daten/Preisliste.TSV"_s << false << u"text"_s;
    QTest::newRow("a .txt file is text") << u"/daten/Preisliste.txt"_s << false << u"text"_s;
    QTest::newRow(".xls, internal reader: our .xls reader") << u"/daten/Preisliste.XLS"_s << true << u"xls"_s;
    QTest::newRow(".xls, spreadsheet application") << u"/daten/Preisliste.xls"_s << false << u"automation"_s;
}

void TestSpreadsheetReader::cellSourceOfReaderMode()
{
    QFETCH(QString, path);
    QFETCH(bool, internal);
    QFETCH(QString, source);
    // The choice rests on the path and the mode alone: the test creates no file under these names
    // before asking.
    const std::unique_ptr<CellSource> chosen = MakeCellSourceFor(path, internal);
    // An unknown source gives an empty string, which matches no expected name and so fails the
    // comparison.
    const QString kind = dynamic_cast<CsvCellSource*>(chosen.get())          ? u"text"_s
                         : dynamic_cast<AutomationCellSource*>(chosen.get()) ? u"automation"_s
                         : dynamic_cast<XlsxCellSource*>(chosen.get())       ? u"xlsx"_s
                         : dynamic_cast<XlsCellSource*>(chosen.get())        ? u"xls"_s
                                                                             : QString();
    QCOMPARE(kind, source);
    // Workbook sources stop here, since opening them would need a real workbook or the spreadsheet
    // application.
    if (source != u"text"_s)
        return;
    // The reader's factory makes the same choice when the source is opened: no spreadsheet
    // application is needed for text.
    QTemporaryDir dir;
    // Keeps the file name and with it the suffix, on which the choice depends, while moving the
    // file into a directory that can be written.
    const QString text = dir.filePath(QFileInfo(path).fileName());
    WriteFile(text, "Nr;Text\n");
    const std::unique_ptr<CellSource> opened = MakeCellSource(internal);
    opened->open(text);
    // Column 1, row 0 is the second field of the first line. The semicolon separates the fields in
    // the .TSV file too, so the suffix does not dictate the separator.
    QCOMPARE(opened->readCell(1, 0), u"Text"_s);
}

void TestSpreadsheetReader::headingRowOfMappingFile_data()
{
    QTest::addColumn<bool>("xlsx");
    QTest::addColumn<int>("kopfdatenZeile"); // 0: no mapping file
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<int>("dialogRow"); // the heading row the dialog chooses; 0: cancelled
    QTest::addColumn<QStringList>("articles");
    QTest::addColumn<int>("result");

    // Row 2 is a trap: it holds "Artikel-Nr." but not the other required headings. A reader that
    // searched for that word would stop there, while the real headings are in row 3.
    const QList<QStringList> titled{{u"Preisliste Mai 2026"_s, QString(), u"Seite 1"_s},
                                    {u"Artikel-Nr."_s, u"nur ein Hinweis"_s},
                                    MinimalHeadings,
                                    {u"A1"_s, u"Schraube"_s, u"Schrauben"_s},
                                    {u"A2"_s, u"Mutter"_s, u"Muttern"_s}};
    const QStringList both{u"A1|Schraube"_s, u"A2|Mutter"_s};
    // The same cases run against the fake and a real .xlsx file, so both sources must agree on how
    // rows are counted.
    for (const bool xlsx : {false, true}) {
        const char* source = xlsx ? "xlsx" : "fake source";
        QTest::addRow("%s: headings in row 3 of the mapping file, data from row 4", source)
            << xlsx << 3 << titled << 0 << both << 0;
        QTest::addRow("%s: no mapping file, row 1 is a title: cancelled dialog rejects", source)
            << xlsx << 0 << titled << 0 << QStringList{} << -1;
        // Row 2 lacks required headings, so the dialog opens despite the mapping file, and the row
        // chosen there replaces the one from the file. The data then starts in row 4.
        QTest::addRow("%s: mapping file names row 2, the dialog chooses row 3", source)
            << xlsx << 2 << titled << 3 << both << 0;
        // mid(2) drops the title and the trap, so the headings really are in row 1. Naming row 1
        // must behave like the default.
        QTest::addRow("%s: row 1 named explicitly", source) << xlsx << 1 << titled.mid(2) << 0 << both << 0;
    }
}

void TestSpreadsheetReader::headingRowOfMappingFile()
{
    QFETCH(bool, xlsx);
    QFETCH(int, kopfdatenZeile);
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, dialogRow);
    QFETCH(QStringList, articles);
    QFETCH(int, result);

    QTemporaryDir dir;
    const QString workbook = dir.filePath(u"Liste.xlsx"_s);
    const QString mapFile = workbook + u".txt"_s;
    if (kopfdatenZeile != 0) {
        WriteFile(mapFile, "[Mapping]\r\nKopfdatenZeile=" + QByteArray::number(kopfdatenZeile) + "\r\n");
        // Has to happen before the run: the setup is not passed as an argument but waits in shared
        // state until ReadArtikelFromExcel uses it.
        ReadColumnMapping(mapFile);
    }
    test::FakeWorkbook book;
    book.rows = {rows.begin(), rows.end()};
    CellSourceFactory factory = test::FakeFactory(book);
    if (xlsx) {
        test::WorkbookBuilder().sheetData(test::InlineSheetRows(rows)).write(workbook);
        // The reader opens the source itself with the workbook path, so the factory only creates
        // it. The mode is ignored because this case is about the .xlsx source.
        factory = [](bool) -> std::unique_ptr<CellSource> { return std::make_unique<XlsxCellSource>(); };
    }
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    if (dialogRow != 0) {
        // The index is the field number and the value the column, counted from 1. Fields 1, 2 and
        // 5 are article number, first description and group name, the three required ones; 0 means
        // the field has no column.
        SpaltenIndexTable table{};
        table[1] = 1;
        table[2] = 2;
        table[5] = 3;
        reporter.answer = table;
        reporter.answerRow = dialogRow;
    }
    Articles seen;

    QCOMPARE(ReadArtikelFromExcel(workbook, errors, false, seen.callback(), reporter, factory), result);
    QCOMPARE(seen.seen, articles);
    if (reporter.dialogCalls != 0) {
        // Without a mapping file kopfdatenZeile is 0, but the dialog must be offered a real row,
        // so row 1 is expected.
        QCOMPARE(reporter.dialogHeadingRow, std::max(kopfdatenZeile, 1));
        QCOMPARE(reporter.dialogWorkbook, workbook);
        QCOMPARE(reporter.dialogMapFile, kopfdatenZeile != 0 ? mapFile : QString());
    }
    // The condition groups as (dialogRow != 0 || result != 0) ? 1 : 0. The dialog is expected when
    // it supplies an answer or when its cancelling causes the -1; otherwise it must not open.
    QCOMPARE(reporter.dialogCalls, dialogRow != 0 || result != 0 ? 1 : 0);
}

void TestSpreadsheetReader::headingRowLastsOneRun()
{
    QTemporaryDir dir;
    const QString mapFile = dir.filePath(u"Liste.xlsx.txt"_s);
    // Plain line feeds are used here and CR LF in the test above, so both line endings are
    // covered.
    WriteFile(mapFile, "[Mapping]\nKopfdatenZeile=2\n");
    ReadColumnMapping(mapFile);
    test::FakeWorkbook titled;
    titled.rows = {{u"Preisliste"_s}, MinimalHeadings, {u"A1"_s, u"Schraube"_s, u"Schrauben"_s}};
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    Articles first;
    // The setup applies to the next run whatever its workbook is called: the mapping file belongs
    // to Liste.xlsx, the run reads Path.
    QCOMPARE(ReadArtikelFromExcel(Path, errors, false, first.callback(), reporter, test::FakeFactory(titled)),
             0);
    QCOMPARE(first.seen, QStringList{u"A1|Schraube"_s});

    // The next run reads no mapping file: its headings are in row 1 again.
    test::FakeWorkbook plain;
    // If row 2 still applied, the article B1 would be taken for the headings, the required ones
    // would be missing and the dialog would open. The count of 0 below rules that out for both
    // runs.
    plain.rows = {MinimalHeadings, {u"B1"_s, u"Dübel"_s, u"Dübel"_s}};
    Articles second;
    QCOMPARE(ReadArtikelFromExcel(Path, errors, false, second.callback(), reporter, test::FakeFactory(plain)),
             0);
    QCOMPARE(second.seen, QStringList{u"B1|Dübel"_s});
    QCOMPARE(reporter.dialogCalls, 0);
}

} // namespace zz

// Starts the tests without a GUI, which works because the dialog is replaced by a reporter. The
// moc output has to be included after it, since a Q_OBJECT class defined in a .cpp file has no
// header for moc to process.
QTEST_GUILESS_MAIN(zz::TestSpreadsheetReader)
#include "TestSpreadsheetReader.moc"
