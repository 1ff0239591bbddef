/*
 * Drives the matching of sheet headings to article fields through MapHeaderRow. Lambdas play the
 * sheet by returning a cell's text for a column, or for a row and column, and a reporter plays the
 * mapping dialog. A run reads the heading row, fills a table that gives each field its column,
 * asks the reporter when a required field (1, 2 or 5) has no column, and returns whether those
 * fields are set in the end. Small helpers turn such tables into "field=column" strings and back,
 * so that test data and results can be compared as plain lists.
 */
#include "import/ColumnMapping.h"
#include "import/FieldCatalogue.h"
#include "ImportTestSupport.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The standard headings with "i=text" entries in their place.
FieldTexts Expected(const QStringList& overrides)
{
    // Overrides go into a local copy, so one test row cannot leak its headings into the next.
    FieldTexts expected = StandardHeadings();
    for (const QString& entry : overrides) {
        const qsizetype eq = entry.indexOf(u'=');
        // "7=" splits into field 7 and an empty text, which is how a row asks for an empty
        // expected heading. The number is used as an index unchecked, so it must be a valid field.
        expected[entry.left(eq).toInt()] = entry.mid(eq + 1);
    }
    return expected;
}

// "field=column" entries of a column table; every other field 0.
SpaltenIndexTable Table(const QStringList& entries)
{
    // The braces set each field to 0, which means "no column"; real columns count from 1.
    SpaltenIndexTable table{};
    for (const QString& entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        table[entry.left(eq).toInt()] = entry.mid(eq + 1).toInt();
    }
    return table;
}

// Reverse of Table. It walks the fields in ascending order and skips unassigned ones, so an answer
// written as "5=3", "4=3" comes back as "4=3", "5=3" and expected lists must be sorted by field.
QStringList Entries(const SpaltenIndexTable& table)
{
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (table[i] != 0)
            entries.append(QString::number(i) + u'=' + QString::number(table[i]));
    }
    return entries;
}

// The same wording is expected in the error view and in the log, so both checks take their lines
// from here.
QStringList MissingLines(const QList<int>& fields)
{
    QStringList lines;
    for (int i : fields)
        lines.append(u"Info: potentiell fehlende Spalte: "_s + ArtikelFeldName(i));
    return lines;
}

} // namespace

// Qt Test runs the private slots in the order of declaration; a slot ending in _data runs before
// its namesake and supplies its rows.
class TestColumnMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnLetters_data();
    void columnLetters();

    void mapHeaderRow_data();
    void mapHeaderRow();
    void errorViewAndLog();
    void expectedHeadingCleanedForEveryColumn();
    void headingReadFailurePassesOn();
    void headingRowBelowRowOne_data();
    void headingRowBelowRowOne();
    void dialogReadsOtherRowsAndChoosesOne();
    void reporterWithTheSimpleDialogKeepsTheRow();
};

// Letters count in base 26 without a zero digit, so the rows sit on the carries: 26 is still Z and
// 27 starts AA.
void TestColumnMapping::columnLetters_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("letters");

    QTest::newRow("first column") << 1 << u"A"_s;
    QTest::newRow("last single letter") << 26 << u"Z"_s;
    QTest::newRow("first double letter") << 27 << u"AA"_s;
    // 52 is 1 * 26 + 26, hence A and Z; a plain base 26 conversion would go wrong here, as the
    // remainder is 0.
    QTest::newRow("AZ before BA") << 52 << u"AZ"_s;
    QTest::newRow("BA") << 53 << u"BA"_s;
    QTest::newRow("last column heading matching looks at") << 54 << u"BB"_s;
}

void TestColumnMapping::columnLetters()
{
    QFETCH(int, column);
    QFETCH(QString, letters);
    QCOMPARE(ColumnLetters(column), letters);
}

// Headings are listed from column 1 on. Rows that expect no dialog still carry the cancel answer,
// so a dialog opened by mistake would also change the result.
void TestColumnMapping::mapHeaderRow_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("expectedHeadings"); // "i=text" set before matching
    QTest::addColumn<QStringList>("dialogAnswer");     // "cancel", or the table the dialog hands back
    QTest::addColumn<bool>("dialogOpened");
    QTest::addColumn<QStringList>("dialogHeaderList");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<bool>("result");

    const QStringList cancel{u"cancel"_s};
    // Both sides are reduced to keys before comparing: "Warengruppen-Bezeichnung" and the
    // catalogue's "Warengruppenbezeichnung" give the same key, so field 5 gets column 3.
    QTest::newRow("headings with punctuation and blanks match exactly, no dialog")
        << QStringList{u"Artikel-Nr."_s, u"Bezeichnung 1"_s, u"Warengruppen-Bezeichnung"_s} << QStringList{}
        << cancel << false << QStringList{} << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s} << true;
    // Tabs and line breaks inside a cell vanish like blanks, and "e.a.n" becomes EAN, which is
    // field 11.
    QTest::newRow("case and blanks do not matter")
        << QStringList{u" ARTIKEL NR "_s, u"bezeichnung1"_s, u"Waren\tgruppen\nbezeichnung"_s, u"e.a.n"_s}
        << QStringList{} << cancel << false << QStringList{}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s, u"11=4"_s} << true;
    // Columns 4 and 9 both carry EAN. A later match overwrites an earlier one, so field 11 ends at
    // 9.
    QTest::newRow("two EAN columns: the last wins")
        << QStringList{u"Artikel-Nr."_s,
                       u"Bezeichnung1"_s,
                       u"Warengruppenbezeichnung"_s,
                       u"EAN"_s,
                       u"x"_s,
                       QString(),
                       QString(),
                       QString(),
                       u"EAN"_s}
        << QStringList{} << cancel << false << QStringList{}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s, u"11=9"_s} << true;

    // Index 53 is column 54, the last one read. The appended heading lands in column 55, so field
    // 5 stays unassigned although its heading is in the sheet.
    QStringList col55(54);
    col55[0] = u"Artikel-Nr."_s;
    col55[1] = u"Bezeichnung1"_s;
    col55[53] = u"Langtext"_s;
    col55.append(u"Warengruppenbezeichnung"_s);
    QTest::newRow("column 55 is never seen, dialog cancelled")
        << col55 << QStringList{} << cancel << true
        << (QStringList{u"ARTIKELNR"_s, u"BEZEICHNUNG1"_s} + QStringList(51) + QStringList{u"LANGTEXT"_s})
        << QStringList{u"1=1"_s, u"2=2"_s, u"10=54"_s} << false;

    // "Art.-Nr." and "Art.Nr." share the key ARTNR. Field 2 now expects "Kurzbezeichnung" and
    // takes column 3; column 2 carries the catalogue name, which no longer counts.
    QTest::newRow("mapping file heading replaces the catalogue name")
        << QStringList{u"Art.Nr."_s, u"Bezeichnung1"_s, u"Kurzbezeichnung"_s, u"Warengruppenbezeichnung"_s}
        << QStringList{u"1=Art.-Nr."_s, u"2=Kurzbezeichnung"_s} << cancel << false << QStringList{}
        << QStringList{u"1=1"_s, u"2=3"_s, u"5=4"_s} << true;
    // "---" has nothing left once punctuation is removed, so column 2 matches the empty key, as do
    // the blank columns 5 to 54. The last one wins, which gives field 7 column 54.
    QTest::newRow("empty expected heading takes the last column with an empty key")
        << QStringList{u"Artikel-Nr."_s, u"---"_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s}
        << QStringList{u"7="_s} << cancel << false << QStringList{}
        << QStringList{u"1=1"_s, u"2=3"_s, u"5=4"_s, u"7=54"_s} << true;
    // A match does not use a column up: fields 1 and 12 both have the key ARTIKELNR and both get
    // column 1.
    QTest::newRow("one column serves fields with equal keys")
        << QStringList{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s}
        << QStringList{u"12=Artikel Nr"_s} << cancel << false << QStringList{}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s, u"12=1"_s} << true;

    // Blank column 2 stays in the list, because a position in it stands for a column number.
    // Columns 5 and 6 have empty keys at the end and are dropped, leaving four entries.
    QTest::newRow("missing field 5, dialog cancelled: trailing empties leave the header list")
        << QStringList{u"Artikel-Nr."_s, QString(), u"Bezeichnung1"_s, u"Gruppe"_s, QString(), u"--"_s}
        << QStringList{} << cancel << true
        << QStringList{u"ARTIKELNR"_s, QString(), u"BEZEICHNUNG1"_s, u"GRUPPE"_s}
        << QStringList{u"1=1"_s, u"2=3"_s} << false;
    // None of these headings matches, so the table comes wholly from the dialog. Fields 4 and 5
    // may share column 3.
    QTest::newRow("dialog confirmed with every required field")
        << QStringList{u"Nummer"_s, u"Name"_s, u"Gruppe"_s} << QStringList{}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s, u"4=3"_s} << true
        << QStringList{u"NUMMER"_s, u"NAME"_s, u"GRUPPE"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"4=3"_s, u"5=3"_s} << true;
    // Confirming does not skip the check for required fields: field 2 is still 0, so the result is
    // false, yet the chosen table is kept.
    QTest::newRow("dialog confirmed without field 2")
        << QStringList{u"Nummer"_s, u"Name"_s, u"Gruppe"_s} << QStringList{}
        << QStringList{u"1=1"_s, u"5=3"_s} << true << QStringList{u"NUMMER"_s, u"NAME"_s, u"GRUPPE"_s}
        << QStringList{u"1=1"_s, u"5=3"_s} << false;
    // All keys are empty, so trimming the end leaves an empty list and not 54 blank entries.
    QTest::newRow("no heading at all: empty header list")
        << QStringList{} << QStringList{} << cancel << true << QStringList{} << QStringList{} << false;
}

void TestColumnMapping::mapHeaderRow()
{
    QFETCH(QStringList, headings);
    QFETCH(QStringList, expectedHeadings);
    QFETCH(QStringList, dialogAnswer);
    QFETCH(bool, dialogOpened);
    QFETCH(QStringList, dialogHeaderList);
    QFETCH(QStringList, table);
    QFETCH(bool, result);

    const FieldTexts expected = Expected(expectedHeadings);
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    // Without an answer the reporter cancels, so it is given one just for the rows that confirm.
    if (dialogAnswer != QStringList{u"cancel"_s})
        reporter.answer = Table(dialogAnswer);
    // A leftover 7 in any field would show up in Entries, for example as "3=7", and fail the table
    // comparison.
    SpaltenIndexTable columns;
    columns.fill(7); // matching starts from an empty table
    QList<int> read;
    // Columns count from 1, hence the index minus 1. Past the last heading the lambda returns an
    // empty text, as a blank cell would, and it records each call for the checks below.
    const auto readHeading = [&](int column) {
        read.append(column);
        return column <= headings.size() ? headings[column - 1] : QString();
    };

    QCOMPARE(MapHeaderRow(errors, readHeading, columns, reporter, expected), result);
    QCOMPARE(Entries(columns), table);
    // The count with the first and last column shows that the scan runs to the end, even when the
    // required fields were found in the first three columns.
    QCOMPARE(read.size(), MaxSpalten);
    QCOMPARE(read.first(), 1);
    QCOMPARE(read.last(), MaxSpalten);
    QCOMPARE(reporter.dialogCalls, dialogOpened ? 1 : 0);
    if (dialogOpened)
        QCOMPARE(reporter.dialogHeaderList, dialogHeaderList);

    // Builds the tail of the failure message from the final table, so fields set in the dialog are
    // left out. It uses the expected heading, which an override may have changed: a missing field
    // 2 normally adds "\rBezeichnung1".
    QString missing;
    for (int i : {1, 2, 5}) {
        if (columns[i] == 0)
            missing += u'\r' + expected[i];
    }
    if (result)
        QVERIFY(reporter.messages.isEmpty());
    else
        QCOMPARE(reporter.messages,
                 QStringList{u"Tabelle enthält fehlende notwendige Kopfdaten! "_s + missing});
    // After a confirmed dialog the view says that the columns listed before were found, or lists
    // again those still missing.
    const bool confirmed = dialogOpened && dialogAnswer != QStringList{u"cancel"_s};
    const qsizetype said =
        errors.lines.indexOf(u"Info: Feldmapping übernommen: alle Spalten sind zugeordnet"_s);
    const qsizetype still = errors.lines.indexOf(u"Info: Feldmapping übernommen; weiterhin fehlen:"_s);
    if (!confirmed) {
        // indexOf gives -1 for an absent line, so the sum is -2 only when neither line is there; a
        // hit at index 0 would already make it -1.
        QCOMPARE(said + still, -2);
    } else {
        // Exactly one of the two lines must appear after a confirmed dialog.
        QVERIFY2((said >= 0) != (still >= 0), qPrintable(errors.lines.join(u'|')));
        if (still >= 0) {
            // The "still missing" line is a heading and needs at least one field line after it.
            // The size is checked first because at() needs a valid index.
            QVERIFY(still + 1 < errors.lines.size());
            QVERIFY(errors.lines.at(still + 1).startsWith(u"Info: potentiell fehlende Spalte: "_s));
        } else {
            QCOMPARE(errors.lines.last(), u"Info: Feldmapping übernommen: alle Spalten sind zugeordnet"_s);
        }
    }
}

// Follows one cancelled run through both outputs. They differ: the cleaned cell is reported in the
// view alone, while the log also has a line for each column and the final failure message.
void TestColumnMapping::errorViewAndLog()
{
    test::TemporaryLog log;
    test::StringSink errors;
    test::MappingDialogReporter reporter; // cancels
    // The semicolon is turned into a comma and reported, but the key is still ARTIKELNR. Columns
    // 1, 2 and 4 match fields 1, 2 and 8, which leaves 3, 4, 5, 6, 7 and 9 of the reported fields
    // 1 to 9. "Gruppe" is only a synonym in the catalogue and does not match by itself.
    const QStringList headings{u"Artikel;Nr"_s, u"Bezeichnung1"_s, u"Gruppe"_s, u"Mengeneinheit"_s};
    SpaltenIndexTable columns{};
    QVERIFY(!MapHeaderRow(
        errors, [&](int c) { return c <= headings.size() ? headings[c - 1] : QString(); }, columns,
        reporter));

    QStringList expectedErrors{u"Info: Ungültige Eingabedaten in:Artikel;Nr->Artikel,Nr"_s};
    expectedErrors += MissingLines({3, 4, 5, 6, 7, 9});
    expectedErrors.append(u"Start Intelly MAP:\rWarengruppenbezeichnung"_s);
    QCOMPARE(errors.lines, expectedErrors);

    const QStringList lines = log.messages();
    // 54 column lines, 3 matches, 6 missing fields and 4 lines from the dialog start to the
    // failure message make 67.
    QCOMPARE(lines.size(), 54 + 3 + 6 + 4);
    QCOMPARE(lines.mid(0, 2),
             (QStringList{u"Excel Spalte: 1: ARTIKELNR"_s, u"Mapping Excelspalte: 1 to Artikel-Nr."_s}));
    QCOMPARE(lines.mid(2, 2),
             (QStringList{u"Excel Spalte: 2: BEZEICHNUNG1"_s, u"Mapping Excelspalte: 2 to Bezeichnung1"_s}));
    QCOMPARE(lines.mid(4, 3), (QStringList{u"Excel Spalte: 3: GRUPPE"_s, u"Excel Spalte: 4: MENGENEINHEIT"_s,
                                           u"Mapping Excelspalte: 4 to Mengeneinheit"_s}));
    // The 54 column lines and 3 match lines fill indexes 0 to 56, so this is the last of them; a
    // blank column is logged with an empty key.
    QCOMPARE(lines[56], u"Excel Spalte: 54: "_s);
    QCOMPARE(lines.mid(57, 6), MissingLines({3, 4, 5, 6, 7, 9}));
    QCOMPARE(lines.mid(63),
             (QStringList{u"Start Intelly MAP"_s, u"Intelly MAP Chancel"_s, u"End Intelly MAP"_s,
                          u"Tabelle enthält fehlende notwendige Kopfdaten! \rWarengruppenbezeichnung"_s}));
}

// The semicolon rule holds for expected headings too: "Bez;2" is cleaned to "Bez,2", whose key
// BEZ2 matches the cell "BEZ 2" in column 4.
void TestColumnMapping::expectedHeadingCleanedForEveryColumn()
{
    const FieldTexts expected = Expected({u"3=Bez;2"_s});
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    SpaltenIndexTable columns{};
    const QStringList headings{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s, u"BEZ 2"_s};
    QVERIFY(MapHeaderRow(
        errors, [&](int c) { return c <= headings.size() ? headings[c - 1] : QString(); }, columns, reporter,
        expected));
    QCOMPARE(columns[3], 4);
    // The expected heading is cleaned again for each column read, and each time adds a line.
    // Computing its key once before the loop would change this count.
    QCOMPARE(errors.lines.count(u"Info: Ungültige Eingabedaten in:Bez;2->Bez,2"_s), MaxSpalten);
}

// Column 3 throws while fields 2 and 5 are still open. Had the matching swallowed the error, the
// dialog would have opened, so zero calls shows that the exception left at once.
void TestColumnMapping::headingReadFailurePassesOn()
{
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    SpaltenIndexTable columns{};
    const auto failing = [](int column) -> QString {
        if (column == 3)
            throw Error(u"Zelle C1 nicht lesbar"_s);
        return u"Artikel-Nr."_s;
    };
    QVERIFY_THROWS_EXCEPTION(Error, MapHeaderRow(errors, failing, columns, reporter));
    QCOMPARE(reporter.dialogCalls, 0);
}

void TestColumnMapping::headingRowBelowRowOne_data()
{
    QTest::addColumn<int>("headingRow");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<bool>("dialogOpened");

    const QStringList title{u"Preisliste Mai 2026"_s, QString(), u"Stand: 01.05."_s};
    QTest::newRow("headings in row 3 below a title and an empty row")
        << 3
        << QList<QStringList>{title, {}, {u"Artikel Nr"_s, u"Bezeichnung 1"_s, u"Warengruppen-Bezeichnung"_s}}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s} << false;
    // 254 title rows put the headings at index 254, which is row 255.
    QTest::newRow("headings in row 255")
        << 255
        << QList<QStringList>(254, title) +
               QList<QStringList>{{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s}}
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s} << false;
    // Row 3 holds article data and matches nothing. The good headings in row 1 must not be used as
    // a fallback, so the table stays empty.
    QTest::newRow("heading row 3 of a list whose headings stand in row 1: the dialog opens")
        << 3
        << QList<QStringList>{{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s},
                              {u"1"_s, u"Schraube"_s, u"Schrauben"_s},
                              {u"2"_s, u"Mutter"_s, u"Muttern"_s}}
        << QStringList{} << true;
}

void TestColumnMapping::headingRowBelowRowOne()
{
    QFETCH(int, headingRow);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, table);
    QFETCH(bool, dialogOpened);

    test::StringSink errors;
    test::MappingDialogReporter reporter; // cancels
    QList<int> rowsRead;
    // Notes each row once, so a single entry in rowsRead proves that no cell outside the heading
    // row was read.
    const HeadingCellReader readCell = [&](int row, int column) {
        if (!rowsRead.contains(row))
            rowsRead.append(row);
        const QStringList cells = row <= rows.size() ? rows[row - 1] : QStringList();
        return column <= cells.size() ? cells[column - 1] : QString();
    };
    HeaderMatch match;
    match.headingRow = headingRow;
    // The reporter cancels, so an opened dialog always means a false result here.
    QCOMPARE(MapHeaderRow(errors, readCell, match, reporter), !dialogOpened);
    QCOMPARE(Entries(match.table), table);
    QCOMPARE(match.headingRow, headingRow);
    QCOMPARE(rowsRead, QList<int>{headingRow});
    QCOMPARE(reporter.dialogCalls, dialogOpened ? 1 : 0);
    if (dialogOpened)
        QCOMPARE(reporter.dialogHeadingRow, headingRow);
}

// The run starts at row 1, where only a title stands, so the dialog opens. While it is open the
// test reads row 3 through the request, then the answer names that row and a table for it.
void TestColumnMapping::dialogReadsOtherRowsAndChoosesOne()
{
    const QList<QStringList> rows{{u"Preisliste"_s},
                                  {},
                                  {u"Art;Nr"_s, u"Rate (USD)"_s, QString(), u"Gruppe"_s},
                                  {u"A-1"_s, u"1,50"_s, QString(), u"Schrauben"_s}};
    const HeadingCellReader readCell = [&](int row, int column) {
        const QStringList cells = row <= rows.size() ? rows[row - 1] : QStringList();
        return column <= cells.size() ? cells[column - 1] : QString();
    };
    test::StringSink errors;
    test::MappingDialogReporter reporter;
    reporter.answer = Table({u"1=1"_s, u"2=2"_s, u"5=4"_s});
    reporter.answerRow = 3;
    HeadingRow third;
    // The callback runs inside MapHeaderRow and stores the row in a local, so it can be checked
    // after the request is gone.
    reporter.duringDialog = [&](FieldMappingRequest& request) { third = request.readHeadingRow(3); };

    HeaderMatch match;
    match.workbookPath = u"/daten/Liste.xlsx"_s;
    match.mapFile = u"/daten/Liste.xlsx.txt"_s;
    QVERIFY(MapHeaderRow(errors, readCell, match, reporter));

    QCOMPARE(reporter.dialogHeadingRow, 1);
    QCOMPARE(reporter.dialogHeaderList, QStringList{u"PREISLISTE"_s});
    QCOMPARE(reporter.dialogHeadingTexts, QStringList{u"Preisliste"_s});
    QCOMPARE(reporter.dialogWorkbook, match.workbookPath);
    QCOMPARE(reporter.dialogMapFile, match.mapFile);
    // Keys are cleaned for comparing and texts keep the cell as written: "Rate (USD)" gives
    // RATEUSD. Blank column 3 is kept in both lists, so equal positions mean the same column.
    QCOMPARE(third.keys, (QStringList{u"ARTNR"_s, u"RATEUSD"_s, QString(), u"GRUPPE"_s}));
    QCOMPARE(third.texts, (QStringList{u"Art;Nr"_s, u"Rate (USD)"_s, QString(), u"Gruppe"_s}));
    // Browsing other rows leaves the run's error view alone.
    QVERIFY(!errors.lines.join(u'\n').contains(u"Art;Nr"_s));
    // Row and table are taken over together from the answer. The table is not matched again: ARTNR
    // is not the standard key ARTIKELNR, so a new match would lose field 1.
    QCOMPARE(match.headingRow, 3);
    QCOMPARE(Entries(match.table), (QStringList{u"1=1"_s, u"2=2"_s, u"5=4"_s}));
}

// Here the reporter fills in the table and never names a row, so the row set before the call must
// survive.
void TestColumnMapping::reporterWithTheSimpleDialogKeepsTheRow()
{
    // A reporter that only answers with a table, as the batch mode's does.
    class TableReporter : public SilentImportReporter {
    public:
        bool askFieldMapping(FieldMappingRequest& request) override
        {
            seen = request.headings.keys;
            request.table = Table({u"1=2"_s, u"2=1"_s, u"5=1"_s});
            return true;
        }
        QStringList seen;
    } reporter;
    test::StringSink errors;
    HeaderMatch match;
    match.headingRow = 2;
    QVERIFY(MapHeaderRow(
        errors,
        [](int row, int column) {
            // Only row 2 has text, so the keys SPALTE1 and SPALTE2 prove that the request was
            // built from match.headingRow and not from row 1.
            return row == 2 && column <= 2 ? u"Spalte"_s + QString::number(column) : QString();
        },
        match, reporter));
    QCOMPARE(reporter.seen, (QStringList{u"SPALTE1"_s, u"SPALTE2"_s}));
    QCOMPARE(match.headingRow, 2);
    QCOMPARE(Entries(match.table), (QStringList{u"1=2"_s, u"2=1"_s, u"5=1"_s}));
}

} // namespace zz

// Runs without a GUI application, which is enough because no real dialog is shown. The moc include
// below is needed since the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(zz::TestColumnMapping)
#include "TestColumnMapping.moc"
