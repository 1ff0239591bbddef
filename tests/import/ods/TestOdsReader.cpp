// The .ods reader: the texts of the kinds of cells and of the text inside them, where cells land
// (repeated rows and columns, merged cells), which table is read, the wanted columns, files
// written by LibreOffice and gnumeric, and damaged or hostile documents.

#include "import/ods/OdsCellSource.h"
#include "import/ods/OdsContentParser.h"
#include "import/xlsx/XlsxCellSource.h"
#include "import/xlsx/XlsxCellText.h"
#include "OdsTestSupport.h"
#include "support/Locale.h"
#include "support/ThreadStart.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"

#include <optional>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using zz::test::OdsBuilder;
using zz::test::Row;
using zz::test::TextCell;

namespace {

// ZZ_SOURCE_DIR has to expand to a plain string literal, because it is joined with the folder at
// compile time.
const QString DataDir = QStringLiteral(ZZ_SOURCE_DIR "/tests/import/ods/data/");

// Every non-empty cell as "A1<TAB>text" lines, the way zurezere-cells lists them.
template <typename Source> QString Listing(const QString& path)
{
    // Source needs only open() and forEachCell(), so the same code lists an .ods and an .xlsx and
    // a difference between two listings comes from the readers.
    Source source;
    source.open(path);
    QString lines;
    source.forEachCell([&lines](int column, int row, const QString& text) {
        // The text goes in unescaped. A cell holding a line break therefore takes up two lines of
        // the listing, so compare whole listings rather than counting or splitting their lines.
        lines += zz::CellReference(column, row) + u'\t' + text + u'\n';
    });
    return lines;
}

// The text at (column, row) of the content part parsed in memory, by the quick reader or by expat.
QString ParsedText(const std::string& content, int column, int row, bool quick)
{
    // Stays empty when no reported cell covers the position; the cases for covered cells and for
    // cells beyond the last column count on that.
    QString text;
    zz::ParseOdsContentXml(
        content,
        [&](int first, int rows, const zz::OdsCell& cell) {
            // One call stands for a whole block of equal cells: rows first to first + rows - 1 and
            // cell.count columns from cell.column, the ends exclusive. A row repeated three times
            // from row 0 matches row 2, since 2 < 0 + 3, but not row 3. If two calls covered the
            // same position, the later one would win.
            if (row >= first && row < first + rows && column >= cell.column &&
                column < cell.column + cell.count)
                text = cell.text;
        },
        quick);
    return text;
}

} // namespace

// Qt Test runs the private slots in the order declared here and pairs each test with the slot of
// the same name plus _data, so the two have to be renamed together. The files of all tests go into
// one temporary folder, which is removed along with the object.
class TestOdsReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test functions, so the others need not look
    // at the folder again.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cellTexts_data();
    void cellTexts();
    void tableChoice_data();
    void tableChoice();
    void wantedColumns();
    void shortcutTakesUsualCells();
    void writtenByOtherPrograms_data();
    void writtenByOtherPrograms();
    void damaged_data();
    void damaged();

private:
    // The same name gives the same path each time, so one data row of a test writes over the file
    // of the row before it.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

// Each row gives the XML of the table rows, one position counted from zero, and the text expected
// there. A fragment that matters at several positions is therefore repeated with another position.
void TestOdsReader::cellTexts_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    // The values have to be streamed in the order and with the exact types of the addColumn calls
    // above; Qt Test stops the run on a mismatch.
    const auto add = [](const char* name, const std::string& rows, int column, int row,
                        const QString& expected) {
        QTest::newRow(name) << QString::fromStdString(rows) << column << row << expected;
    };
    // Attributes and inner XML are inserted as they are, so a caller has to escape markup
    // characters itself.
    const auto cell = [](const std::string& attributes, const std::string& inner = std::string()) {
        return "<table:table-cell " + attributes + ">" + inner + "</table:table-cell>";
    };
    // Built with the program's own date format instead of being written out, so the expectation
    // follows the date settings of the machine.
    const QString date = QDate(2023, 3, 15).toString(zz::ShortDateFormatLongYear());
    // A time without a date counts as a fraction of day zero, and day zero of the spreadsheet
    // calendar is 30 December 1899. PT18H30M00S is therefore expected with this date in front.
    const QString noDay = QDate(1899, 12, 30).toString(zz::ShortDateFormatLongYear());

    // The text of a cell.
    add("tab", Row(TextCell("Spalte A<text:tab/>Spalte B")), 0, 0, u"Spalte A\tSpalte B"_s);
    add("line break", Row(TextCell("Erste Zeile.<text:line-break/>Zweite Zeile.")), 0, 0,
        u"Erste Zeile.\nZweite Zeile."_s);
    // An empty paragraph still counts as a line: three paragraphs have two separators, so two line
    // breaks stand together between the words.
    add("paragraphs, an empty one among them",
        Row(R"(<table:table-cell office:value-type="string"><text:p>eins</text:p><text:p/><text:p>drei</text:p></table:table-cell>)"),
        0, 0, u"eins\n\ndrei"_s);
    // The written space and the one from text:s both count. Only literal white space collapses;
    // spaces asked for by the element do not.
    add("text:s after a space", Row(TextCell("a <text:s/>b")), 0, 0, u"a  b"_s);
    // Literal white space at the start of a paragraph is dropped, but the three spaces of
    // text:c="3" stay.
    add("text:s with a count at the start", Row(TextCell(R"(<text:s text:c="3"/>x)")), 0, 0, u"   x"_s);
    // The leading run vanishes, the run of space, line feed and tab becomes one space, and the
    // single space at the end is kept.
    add("white space runs are one space, none at the start", Row(TextCell("  a \n\t b ")), 0, 0, u"a b "_s);
    // Whether the last character was a space has to be remembered across the tag: the space before
    // the span and the one inside it count as one.
    add("white space collapses across a span", Row(TextCell("a <text:span> b</text:span>")), 0, 0, u"a b"_s);
    add("spans and links",
        Row(TextCell(
            R"(Kugel<text:span text:style-name="T1">hahn</text:span> <text:a xlink:href="https://example.org/">DN 15</text:a>)")),
        0, 0, u"Kugelhahn DN 15"_s);
    // The comment and the text box contain text:p elements of their own. A reader that took every
    // paragraph below the cell would give "Notiz" and "Bild" as well.
    add("comment and drawing left out",
        Row(R"(<table:table-cell office:value-type="string"><office:annotation><text:p>Notiz</text:p></office:annotation>)"
            R"(<draw:frame><draw:text-box><text:p>Bild</text:p></draw:text-box></draw:frame><text:p>Wert</text:p></table:table-cell>)"),
        0, 0, u"Wert"_s);
    add("entities and character references", Row(TextCell("&lt;a&amp;b&gt; &#228;&#x20AC;")), 0, 0,
        u"<a&b> ä€"_s);
    // The attribute holds the stored value and wins over the paragraph, which only holds what was
    // displayed.
    add("string value before the shown text",
        Row(cell(R"(office:value-type="string" office:string-value="gespeichert")",
                 "<text:p>gezeigt</text:p>")),
        0, 0, u"gespeichert"_s);
    add("text without a value type", Row("<table:table-cell><text:p>frei</text:p></table:table-cell>"), 0, 0,
        u"frei"_s);

    // Values, formatted as the workbook reader formats them; the shown text does not count.
    add("price with decimal comma",
        Row(cell(R"(office:value-type="float" office:value="12.5")", "<text:p>12,50</text:p>")), 0, 0,
        u"12,5"_s);
    add("negative, trailing zeros", Row(cell(R"(office:value-type="float" office:value="-0.50")")), 0, 0,
        u"-0,5"_s);
    // Fifteen significant digits of the value are 0.300000000000000, and the trailing zeros are
    // dropped.
    add("17 digits rounded to 15",
        Row(cell(R"(office:value-type="float" office:value="0.30000000000000004")")), 0, 0, u"0,3"_s);
    add("small exponent", Row(cell(R"(office:value-type="float" office:value="1.1E-10")")), 0, 0,
        u"1,1E-10"_s);
    // Rounding to 15 digits turns 1.23456789012345678 into 1.23456789012346, followed by the
    // exponent 17.
    add("large magnitude", Row(cell(R"(office:value-type="float" office:value="123456789012345678")")), 0, 0,
        u"1,23456789012346E17"_s);
    // Only the number is taken; the currency code and the sign in the shown text are both left
    // out.
    add("currency",
        Row(cell(R"(office:value-type="currency" office:currency="EUR" office:value="19.99")",
                 "<text:p>19,99 €</text:p>")),
        0, 0, u"19,99"_s);
    add("percentage",
        Row(cell(R"(office:value-type="percentage" office:value="0.355")", "<text:p>35,5 %</text:p>")), 0, 0,
        u"0,355"_s);
    add("date", Row(cell(R"(office:value-type="date" office:date-value="2023-03-15")")), 0, 0, date);
    add("date and time", Row(cell(R"(office:value-type="date" office:date-value="2023-03-15T18:00:00")")), 0,
        0, date + u" 18:00:00"_s);
    add("time", Row(cell(R"(office:value-type="time" office:time-value="PT18H30M00S")")), 0, 0,
        noDay + u" 18:30:00"_s);
    add("boolean true", Row(cell(R"(office:value-type="boolean" office:boolean-value="true")")), 0, 0,
        u"True"_s);
    add("boolean false", Row(cell(R"(office:value-type="boolean" office:boolean-value="false")")), 0, 0,
        u"False"_s);
    // The office attributes describe an ordinary 0 here, and only calcext:value-type tells that
    // the formula failed. Without a look at it the cell would read "0" instead of being empty.
    add("error value",
        Row(cell(
            R"(table:formula="of:=1/0" office:value-type="float" office:value="0" calcext:value-type="error")",
            "<text:p>#DIV/0!</text:p>")),
        0, 0, QString());
    add("formula with its number",
        Row(cell(R"(table:formula="of:=1+1" office:value-type="float" office:value="2")",
                 "<text:p>2</text:p>")),
        0, 0, u"2"_s);

    // Where cells land.
    add("repeated cell, a later copy",
        Row(cell(R"(table:number-columns-repeated="3" office:value-type="float" office:value="7")") +
            TextCell("x")),
        2, 0, u"7"_s);
    // The three copies fill columns 0 to 2, so the next cell lands in column 3.
    add("cell after repeated cells",
        Row(cell(R"(table:number-columns-repeated="3" office:value-type="float" office:value="7")") +
            TextCell("x")),
        3, 0, u"x"_s);
    add("repeated row, a later copy", Row(TextCell("gleich"), 3) + Row(TextCell("danach")), 0, 2,
        u"gleich"_s);
    // The first row element stands for rows 0 to 2, so the second one is row 3.
    add("row after repeated rows", Row(TextCell("gleich"), 3) + Row(TextCell("danach")), 0, 3, u"danach"_s);
    // "erste" is row 0 and the empty rows are 1 to 1000000, which puts "letzte" in row 1000001,
    // still inside the sheet's 1048576 rows.
    add("a million repeated empty rows",
        Row(TextCell("erste")) + Row("<table:table-cell/>", 1000000) + Row(TextCell("letzte")), 0, 1000001,
        u"letzte"_s);
    add("merged cell",
        Row(R"(<table:table-cell table:number-columns-spanned="2" office:value-type="string"><text:p>breit</text:p></table:table-cell>)"
            R"(<table:covered-table-cell office:value-type="string"><text:p>verdeckt</text:p></table:covered-table-cell>)" +
            TextCell("c")),
        0, 0, u"breit"_s);
    // The covered cell carries a text of its own, hidden under the merged one, and must still read
    // as empty.
    add("covered cell is empty",
        Row(R"(<table:table-cell table:number-columns-spanned="2" office:value-type="string"><text:p>breit</text:p></table:table-cell>)"
            R"(<table:covered-table-cell office:value-type="string"><text:p>verdeckt</text:p></table:covered-table-cell>)" +
            TextCell("c")),
        1, 0, QString());
    // A covered cell yields no text but does take up its column: "breit" is column 0, the covered
    // cell column 1, and "c" column 2.
    add("cell after a covered cell",
        Row(R"(<table:table-cell table:number-columns-spanned="2" office:value-type="string"><text:p>breit</text:p></table:table-cell>)"
            R"(<table:covered-table-cell/>)" +
            TextCell("c")),
        2, 0, u"c"_s);
    // Rows are counted through the wrapping elements: the heading is row 0, and the first row of
    // the group goes on with row 1 instead of starting again.
    add("rows in header rows and groups",
        "<table:table-header-rows>" + Row(TextCell("Kopf")) +
            "</table:table-header-rows><table:table-row-group>" + Row(TextCell("Gruppe")) +
            "</table:table-row-group>",
        0, 1, u"Gruppe"_s);
    // The empty cells fill columns 0 to 16382, so "z" gets 16383, the last column of a sheet with
    // 16384.
    add("last column", Row(R"(<table:table-cell table:number-columns-repeated="16383"/>)" + TextCell("z")),
        16383, 0, u"z"_s);
    // The empty cells already fill columns 0 to 16383, so "z" and "y" fall outside. Column 16383
    // has to stay empty, which shows that neither of them is pushed back into the last column.
    add("beyond the last column left out",
        Row(R"(<table:table-cell table:number-columns-repeated="16384"/>)" + TextCell("z") + TextCell("y")),
        16383, 0, QString());
    // The empty rows are 0 to 1048574, and "z" stands in the last of the sheet's 1048576 rows.
    add("last row", Row("<table:table-cell/>", 1048575) + Row(TextCell("z")), 0, 1048575, u"z"_s);
    // In XML the namespace address identifies an element and the prefix is free to choose. Here t:
    // is bound to the table namespace, so looking for the letters "table:" would find no row.
    add("prefixes other than the usual",
        R"(<t:table-row xmlns:t="urn:oasis:names:tc:opendocument:xmlns:table:1.0"><t:table-cell><text:p>ok</text:p></t:table-cell></t:table-row>)",
        0, 0, u"ok"_s);
}

// Each case goes three ways: through a file on disk and the cell source, then through the content
// part in memory with the quick reader and with expat alone. Which comparison fails tells which
// way is at fault.
void TestOdsReader::cellTexts()
{
    QFETCH(QString, rows);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, expected);
    // Fixes the decimal comma while the test runs, so that expectations such as "12,5" do not
    // depend on the machine's settings.
    const zz::test::DecimalSeparatorGuard guard(u',');
    OdsBuilder builder;
    builder.table("Tabelle1", rows.toStdString());
    const QString file = path("cells.ods");
    builder.write(file);

    zz::OdsCellSource source;
    source.open(file);
    QCOMPARE(source.readCell(column, row), expected);
    // Read again after the stream has moved on: the same text.
    source.readCell(0, row + 10);
    QCOMPARE(source.readCell(column, row), expected);
    source.close();
    // The quick reader and expat alone give the same.
    const std::string content = builder.contentPart();
    QCOMPARE(ParsedText(content, column, row, true), expected);
    QCOMPARE(ParsedText(content, column, row, false), expected);
}

void TestOdsReader::tableChoice_data()
{
    // The names are in the form they have inside XML, with &amp; for an ampersand, while the
    // expected name is the decoded one.
    QTest::addColumn<QStringList>("tables"); // name, "-" before a hidden one
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the first of two") << QStringList{u"Preise"_s, u"Rabatte"_s} << QString() << u"Preise"_s;
    QTest::newRow("a hidden first table left out")
        << QStringList{u"-Intern"_s, u"Preise"_s, u"Rabatte"_s} << QString() << u"Preise"_s;
    QTest::newRow("the active one") << QStringList{u"Deckblatt"_s, u"Preise"_s} << u"Preise"_s << u"Preise"_s;
    QTest::newRow("an active one that is not there: the first visible")
        << QStringList{u"-Intern"_s, u"Preise"_s} << u"Alt"_s << u"Preise"_s;
    // With no visible table to prefer, the choice falls back to the first one instead of failing.
    QTest::newRow("all hidden: the first") << QStringList{u"-Eins"_s, u"-Zwei"_s} << QString() << u"Eins"_s;
    QTest::newRow("a name with umlauts and markup") << QStringList{u"Deckblatt"_s, u"Größen &amp; Maße"_s}
                                                    << u"Größen &amp; Maße"_s << u"Größen & Maße"_s;
}

void TestOdsReader::tableChoice()
{
    QFETCH(QStringList, tables);
    QFETCH(QString, active);
    QFETCH(QString, expected);
    OdsBuilder builder;
    // Taken by value, because the hidden mark is cut off the name inside the loop.
    for (QString name : tables) {
        const bool hidden = name.startsWith(u'-');
        if (hidden)
            name.remove(0, 1);
        // The name is decoded first and escaped again below. Escaping it directly would turn &amp;
        // into &amp;amp;, and the cell would no longer read the same as the decoded table name.
        QString shown = name;
        shown.replace(u"&amp;"_s, u"&"_s);
        // Each table holds its own name in its first two rows, so the text of any cell read later
        // tells which table was chosen.
        builder.table(name.toStdString(), Row(TextCell(shown.replace(u"&"_s, u"&amp;"_s).toStdString()), 2),
                      hidden);
    }
    if (!active.isEmpty())
        builder.activeTable(active.toStdString());
    const QString file = path("tables.ods");
    builder.write(file);
    zz::OdsCellSource source;
    source.open(file);
    // Row 1 is read before row 0, so the last check also goes back to a row that the reader has
    // already passed.
    QCOMPARE(source.readCell(0, 1), expected);
    QCOMPARE(source.sheetName(), expected);
    QCOMPARE(source.readCell(0, 0), expected);
}

// The reader's way: the heading row with every column, then only the wanted ones; a column asked
// for later, and a row before the current one, are still read right.
void TestOdsReader::wantedColumns()
{
    std::string rows;
    // Every cell names its own place, column letter and row counted from one: column 2 of row 5
    // holds "C6". A wrong row or a shifted column thus shows up in the text itself.
    for (int r = 0; r < 50; ++r) {
        std::string cells;
        for (int c = 0; c < 4; ++c)
            cells += TextCell(std::string(1, char('A' + c)) + std::to_string(r + 1));
        rows += Row(cells);
    }
    OdsBuilder().table("Tabelle1", rows).write(path("wanted.ods"));
    // On the row feed's thread, which takes the narrowing at its next batch, and in step.
    for (const bool inStep : {false, true}) {
        // Filled only in the second pass. Because it is declared before the source it is destroyed
        // after it, so the refusal holds for the source's whole life.
        std::optional<zz::RefuseHelperThreads> refused;
        if (inStep)
            refused.emplace();
        zz::OdsCellSource source;
        source.open(path("wanted.ods"));
        QCOMPARE(source.readCell(3, 0), u"D1"_s);
        // From here on columns 1 and 3 are not announced. The set is a hint for speed and must not
        // change any result, so the reads of "B21" and "D31" below still have to find their text.
        source.setWantedColumns({0, 2});
        QCOMPARE(source.readCell(2, 0), u"C1"_s);
        QCOMPARE(source.readCell(0, 10), u"A11"_s);
        QCOMPARE(source.readCell(1, 20), u"B21"_s); // not announced
        QCOMPARE(source.readCell(3, 30), u"D31"_s); // not announced
        QCOMPARE(source.readCell(2, 5), u"C6"_s);   // before the current row
        QCOMPARE(source.readCellView(0, 49).toString(), u"A50"_s);
        // Row 50 is the first one past the data: an empty text, not an error.
        QCOMPARE(source.readCell(0, 50), QString());
    }
}

// The cells LibreOffice writes most go through the quick reader's shortcut, and give what the
// quick reader tag by tag and expat give; a cell of any other shape goes the usual way.
void TestOdsReader::shortcutTakesUsualCells()
{
    const zz::test::DecimalSeparatorGuard guard(u',');
    // The first row mixes cells the shortcut takes with cells it must leave alone. The single cell
    // of the second row names office:value-type twice, which is not well-formed XML, so both
    // readers have to stop there with an error.
    const std::string rows =
        Row(R"(<table:table-cell office:value-type="string" calcext:value-type="string"><text:p>Kugel  hahn &amp; Co</text:p></table:table-cell>)"
            R"(<table:table-cell office:value-type="float" office:value="12.5" calcext:value-type="float"><text:p>12,50</text:p></table:table-cell>)"
            R"(<table:table-cell table:number-columns-repeated="2"/>)"
            R"(<table:table-cell office:value-type="string"><text:p>Größe	Ø 110</text:p></table:table-cell>)"
            R"(<table:table-cell office:value-type="date" office:date-value="2023-03-15"/>)"
            R"(<table:table-cell office:value-type="string"><text:p>a<text:tab/>b</text:p></table:table-cell>)") +
        Row(R"(<table:table-cell office:value-type="string" office:value-type="float"><text:p>doppelt</text:p></table:table-cell>)");
    const std::string content = OdsBuilder().table("T", rows).contentPart();
    // Indexed by the flag itself: entry 0 collects what expat alone gives, entry 1 what the quick
    // reader gives.
    QStringList seen[2];
    for (const bool quick : {false, true}) {
        try {
            zz::ParseOdsContentXml(
                content,
                [&](int row, int, const zz::OdsCell& cell) {
                    // Row, column, number of copies and text go into one string, so the comparison
                    // also notices a cell that is reported in the right order but at the wrong
                    // place.
                    seen[quick].append(u"%1,%2+%3:"_s.arg(row).arg(cell.column).arg(cell.count) + cell.text);
                },
                quick);
        } catch (const zz::Error& e) {
            // Positions in the message count from where expat took over.
            seen[quick].append(e.message().section(u" ("_s, 0, 0));
        }
    }
    // The error text is the last entry of each list, so this compares the failures as well as the
    // cells before them.
    QCOMPARE(seen[1], seen[0]);
    QVERIFY2(seen[0].last().contains(u"kein gültiges XML"_s), qPrintable(seen[0].join(u'|')));
    // The two empty cells in columns 2 and 3 are not reported, so the entry after column 1 is
    // column 4. The tab written as such inside its text has become a space.
    QCOMPARE(seen[0].mid(0, 4),
             (QStringList{u"0,0+1:Kugel hahn & Co"_s, u"0,1+1:12,5"_s, u"0,4+1:Größe Ø 110"_s,
                          u"0,5+1:"_s + QDate(2023, 3, 15).toString(zz::ShortDateFormatLongYear())}));

    zz::OdsContentParser parser(u"content.xml"_s, 256);
    parser.start(zz::ReadFromMemory(content), zz::OdsTableChoice());
    // One call reads the first row only, which keeps the ill-formed second row out of the count
    // below.
    QVERIFY(parser.nextRow());
    // The number, the empty cells, the text with a tab written as such and the date; the cell
    // with an entity and the one with <text:tab/> go the usual way.
    QCOMPARE(parser.shortcutCells(), std::size_t(4));
}

// Files that LibreOffice and gnumeric wrote: the same cells as the workbook LibreOffice wrote of
// the same list, tabs and line breaks inside cells included.
void TestOdsReader::writtenByOtherPrograms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // the listing, or a workbook giving it
    QTest::newRow("LibreOffice") << u"liste-libreoffice.ods"_s << u"liste.xlsx"_s;
    QTest::newRow("gnumeric") << u"liste-gnumeric.ods"_s << u"liste.xlsx"_s;
    // A hidden first table, a merged cell, a comment, a link, repeated rows and cells.
    QTest::newRow("LibreOffice, three tables")
        << u"blaetter-libreoffice.ods"_s
        << u"A1\tNr\nB1\tText über zwei Spalten\nD1\tZeit\nE1\tLager\nA2\t1\nB2\tKugelhahn DN 15\nC2\t19,99\n"
           u"D2\t0,770833333333333\nE2\t1\nA3\t2\nB3\tgleich\nC3\t0,25\nD3\t0,25\nE3\t0\nA4\t2\nB4\tgleich\n"
           u"C4\t0,25\nD4\t0,25\nE4\t0\n"_s;
}

void TestOdsReader::writtenByOtherPrograms()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const zz::test::DecimalSeparatorGuard guard(u',');
    const QString listing = Listing<zz::OdsCellSource>(DataDir + file);
    // The ending decides what the column means: a name ending in .xlsx is a workbook to be listed,
    // anything else is the listing itself.
    if (expected.endsWith(u".xlsx"_s)) {
        const QString workbook = Listing<zz::XlsxCellSource>(DataDir + expected);
        // Makes sure that the workbook really yields the cells with a tab and a line break.
        // Otherwise both readers could lose them and the listings would still agree.
        QVERIFY(workbook.contains(u"Spalte A\tSpalte B"_s));
        QVERIFY(workbook.contains(u"Erste Zeile.\nZweite Zeile."_s));
        QCOMPARE(listing, workbook);
    } else {
        QCOMPARE(listing, expected);
    }
}

// The cause is a part of the expected message and is searched for, not compared as a whole. The
// kinds other than "content" get their damage in damaged() and leave the content column empty.
void TestOdsReader::damaged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content"); // the content part, where the kind takes one
    QTest::addColumn<bool>("atOpen");        // refused by open(), else by reading on past the last row
    QTest::addColumn<QString>("cause");
    // Ends inside an open table, so rows can follow directly; tail closes the table again. Cases
    // about a cut-off document leave tail out.
    const QByteArray head = QByteArray::fromStdString(OdsBuilder::Head()) + R"(<table:table table:name="T">)";
    const QByteArray tail = QByteArray::fromStdString("</table:table>" + OdsBuilder::Tail());
    const QByteArray row1 = QByteArray::fromStdString(Row(TextCell("eins")));
    // Entity b stands for ten times a, which makes 100 characters. No cell uses either of them,
    // and the expected cause names DOCTYPE: the declaration alone is enough to be refused.
    const QByteArray doctype =
        R"(<?xml version="1.0"?><!DOCTYPE lol [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)";
    // Damage after the first rows, beyond what the opening reads ahead.
    const QByteArray rows600 = row1.repeated(600);

    QTest::newRow("empty file") << u"empty"_s << QByteArray() << true << u"leer"_s;
    QTest::newRow("not a zip") << u"text"_s << QByteArray() << true << u"kein ZIP-Archiv"_s;
    QTest::newRow("truncated") << u"truncated"_s << QByteArray() << true << u"beschädigt"_s;
    QTest::newRow("content part missing")
        << u"no content"_s << QByteArray() << true << u"content.xml fehlt"_s;
    QTest::newRow("content part longer than its stream")
        << u"stated longer"_s << QByteArray() << false << u"content.xml ist beschädigt"_s;
    QTest::newRow("encrypted") << u"encrypted"_s << QByteArray() << true << u"Kennwort"_s;
    QTest::newRow("no table") << u"content"_s
                              << QByteArray::fromStdString(OdsBuilder::Head() + OdsBuilder::Tail()) << true
                              << u"keine Tabelle"_s;
    QTest::newRow("content part no XML") << u"content"_s << QByteArray("PK\x03\x04 kein XML") << true
                                         << u"content.xml ist kein gültiges XML"_s;
    QTest::newRow("bad XML after some rows")
        << u"content"_s << head + rows600 + "<table:table-row><table:table-cell></table:table-row>" + tail
        << false << u"content.xml ist kein gültiges XML"_s;
    // The input simply ends within the paragraph, so the failure comes from the missing end tags.
    QTest::newRow("cut off inside a cell")
        << u"content"_s << head + rows600 + R"(<table:table-row><table:table-cell><text:p>hal)" << false
        << u"kein gültiges XML"_s;
    // The byte C3 announces a two-byte character, but 28 is an ordinary parenthesis and no
    // continuation byte.
    QTest::newRow("invalid UTF-8") << u"content"_s
                                   << head + rows600 + Row(TextCell("a\xC3\x28")).c_str() + tail << false
                                   << u"kein gültiges XML"_s;
    QTest::newRow("entity expansion") << u"content"_s << doctype + head + row1 + tail << true << u"DOCTYPE"_s;
    // The spans are never closed, yet the expected cause is the nesting: the depth has to be
    // noticed before the end of the input is reached.
    QTest::newRow("deep nesting") << u"content"_s
                                  << head + "<table:table-row><table:table-cell><text:p>" +
                                         QByteArray("<text:span>").repeated(100000)
                                  << true << u"verschachtelt"_s;
    QTest::newRow("number that is none")
        << u"content"_s
        << head + rows600 +
               R"(<table:table-row><table:table-cell office:value-type="float" office:value="1,5x"/></table:table-row>)" +
               tail
        << false << u"A601 enthält keine gültige Zahl"_s;
    // "18:30" is a time of day as people write it, while the attribute takes a duration such as
    // PT18H30M00S.
    QTest::newRow("time that is none")
        << u"content"_s
        << head + rows600 +
               R"(<table:table-row><table:table-cell office:value-type="time" office:time-value="18:30"/></table:table-row>)" +
               tail
        << false << u"A601 enthält keine gültige Zeitdauer"_s;
}

void TestOdsReader::damaged()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, atOpen);
    QFETCH(QString, cause);
    const QString file = path("damaged.ods");
    // Every data row uses this one name, so what the row before left behind is removed first.
    QFile::remove(file);
    std::string rows;
    // A sound document of 700 rows, the starting point for the kinds that damage a finished file.
    for (int r = 0; r < 700; ++r)
        rows += Row(TextCell("Zeile " + std::to_string(r + 1)));
    OdsBuilder builder;
    builder.table("T", rows);
    if (kind == u"empty"_s || kind == u"text"_s) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(kind == u"text"_s ? "Artikelnummer;Preis\n" : "");
    } else if (kind == u"truncated"_s) {
        builder.write(file);
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadWrite));
        // A ZIP archive keeps its directory at the end, so half the file has lost it.
        QVERIFY(out.resize(out.size() / 2));
    } else if (kind == u"no content"_s) {
        builder.withoutContent().write(file);
    } else if (kind == u"encrypted"_s) {
        // The encryption shows in the manifest, whose entry for content.xml has an encryption-data
        // element; that is what the reader has to look for.
        builder
            .part(
                "META-INF/manifest.xml",
                R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
                R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)"
                R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml" manifest:size="4711">)"
                R"(<manifest:encryption-data manifest:checksum-type="SHA1/1K" manifest:checksum="x"/></manifest:file-entry></manifest:manifest>)")
            .write(file);
    } else if (kind == u"stated longer"_s) {
        // The content part's sizes, in its local header and in the central directory, grow by
        // 64 KiB: the stream ends before the stated length.
        builder.write(file);
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadWrite));
        QByteArray bytes = out.readAll();
        const QByteArray name = "content.xml";
        // A local file header has 30 fixed bytes before the name, and an entry of the central
        // directory has 46, so the name leads back to the start of each. The second search begins
        // one byte into the first name so as not to find it again.
        const qsizetype local = bytes.indexOf(name) - 30;
        const qsizetype central = bytes.indexOf(name, local + 31) - 46;
        // A name that is not found gives a negative position, so this check and the two signatures
        // below have to come before any byte is changed.
        QVERIFY(local >= 0 && central > local);
        QCOMPARE(bytes.mid(local, 4), QByteArray("PK\x03\x04"));
        QCOMPARE(bytes.mid(central, 4), QByteArray("PK\x01\x02"));
        // The uncompressed size is a little-endian number of four bytes at offset 22 of the local
        // header and 24 of the directory entry. Adding 1 to its third byte adds 65536.
        for (const qsizetype at : {local + 24, central + 26})
            bytes[at] = char(quint8(bytes[at]) + 1);
        // Reading left the position at the end of the file; without going back, the changed bytes
        // would be appended instead of replacing the old ones.
        out.seek(0);
        out.write(bytes);
    } else {
        builder.content(content.toStdString()).write(file);
    }

    // On the row feed's thread and in step, where no thread is to be had: the same failure.
    for (const bool inStep : {false, true}) {
        std::optional<zz::RefuseHelperThreads> refused;
        if (inStep)
            refused.emplace();
        zz::OdsCellSource source;
        QString message;
        // Starts as true and is cleared only once open() has returned, so an exception from open()
        // leaves it standing.
        bool failedAtOpen = true;
        try {
            source.open(file);
            failedAtOpen = false;
            // Goes beyond both the damage after row 600 and the 700 rows of the built document, so
            // damage that shows only at the end of the stream is reached too.
            for (int row = 0; row < 800; ++row)
                source.readCell(0, row);
        } catch (const zz::Error& e) {
            message = e.message();
            // Damage found while reading has to come as the more specific type; for a failure in
            // open() the test does not ask for it.
            if (!failedAtOpen)
                QVERIFY2(dynamic_cast<const zz::WorkbookDamaged*>(&e) != nullptr,
                         "damage while reading is WorkbookDamaged");
        }
        // An empty message means that nothing was thrown, neither by open() nor in 800 reads.
        QVERIFY2(!message.isEmpty(), "no error");
        QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
        QVERIFY2(message.contains(cause), qPrintable(message));
        QCOMPARE(failedAtOpen, atOpen);
        // A number or time that cannot be understood spoils one cell, so the cases whose cause
        // begins with A601 are left out here.
        if (!atOpen && !cause.startsWith(u"A601"_s)) {
            // Damage of the document, not of one cell: every later read says so, also of rows
            // read before.
            QVERIFY_THROWS_EXCEPTION(zz::WorkbookDamaged, source.readCell(0, 0));
        }
    }
}

// Runs the tests without a GUI application, so no display is needed. The .moc include after it is
// required because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestOdsReader)
#include "TestOdsReader.moc"
