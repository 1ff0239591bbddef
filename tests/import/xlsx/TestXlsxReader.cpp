// The streaming reader on small generated workbooks: any order of reading, the wanted-columns
// filter, and damaged or hostile input. The texts of the kinds of cells are in TestCellKinds,
// read by both cell sources.

#include "import/xlsx/XlsxCellSource.h"
#include "support/ReadAhead.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "XlsxTestSupport.h"

#include <chrono>
#include <map>
#include <optional>
#include <QTemporaryDir>
#include <QtTest>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;
using zz::test::WorkbookBuilder;

namespace {

// Builds bare row elements in which each cell's text is its own reference, so a misplaced cell
// shows up in the compare. Rows(2, 2) gives A1, B1, A2 and B2. The column letter is one char
// counted up from 'A', so `columns` must not exceed 26.
std::string Rows(int count, int columns)
{
    std::string xml;
    for (int r = 1; r <= count; ++r) {
        xml += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < columns; ++c)
            xml += "<c r=\"" + std::string(1, char('A' + c)) + std::to_string(r) +
                   "\" t=\"inlineStr\"><is><t>" + std::string(1, char('A' + c)) + std::to_string(r) +
                   "</t></is></c>";
        xml += "</row>";
    }
    return xml;
}

// The counterpart of Rows() for zero-based positions as readCell() takes them: Expected(1, 0) is
// "B1". The same limit of 26 columns applies.
QString Expected(int column, int row)
{
    return QString(QChar(u'A' + column)) + QString::number(row + 1);
}

// A shared-string table of more than 8 MiB, so that opening calls the busy handler.
constexpr int LargeTableEntries = 400000;

// Built by the first caller and then shared by reference, because putting together some ten
// megabytes for every data row would be slow. A test that wants a damaged table must change its
// own copy.
const std::string& LargeSharedStrings()
{
    static const std::string sst = [] {
        std::string xml = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
        for (int i = 0; i < LargeTableEntries; ++i)
            xml += "<si><t>Text " + std::to_string(i) + "</t></si>";
        return xml + "</sst>";
    }();
    return sst;
}

// Rows 1 to `count` (every thirteenth left out) of shared strings, numbers with a date style
// and without, and inline strings.
std::string MixedRows(int count)
{
    std::string xml;
    for (int r = 1; r <= count; ++r) {
        // The omitted rows 13, 26 and so on have no element at all, so the reader has to notice
        // the gap from the row numbers and give empty cells there.
        if (r % 13 == 0)
            continue;
        const std::string n = std::to_string(r);
        // Column A jumps about in the shared strings: row 2 has index 2 * 7919 = 15838, and the
        // remainder keeps later rows inside the table. Column E counts down from the end, 399998
        // for row 2, so it needs nearly the complete table. Row numbers must start at 1, since 0
        // would make E point one past the last entry. Column C carries style 1 and D is
        // independent of the shared strings.
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" +
               std::to_string(r * 7919 % LargeTableEntries) + "</v></c><c r=\"B" + n + "\"><v>" + n +
               ".25</v></c><c r=\"C" + n + "\" s=\"1\"><v>" + std::to_string(40000 + r) + "</v></c><c r=\"D" +
               n + "\" t=\"inlineStr\"><is><t>D" + n + "</t></is></c><c r=\"E" + n + "\" t=\"s\"><v>" +
               std::to_string(LargeTableEntries - r) + "</v></c></row>";
    }
    return xml;
}

// A cell's s attribute is a zero-based index into cellXfs: s="1" picks the second entry, whose
// built-in format 14 is a date, while cells without the attribute use entry 0, the general format.
const std::string DateStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";

// Every cell as the worksheet gives it, read in step on the calling thread.
std::map<std::pair<int, int>, QString> SerialCells(const QString& file)
{
    // Keyed by zero-based column, then row. A cell the worksheet leaves out has no entry, so
    // callers have to tell a missing key from a stored text.
    std::map<std::pair<int, int>, QString> cells;
    zz::XlsxCellSource source;
    source.open(file);
    source.forEachCell([&cells](int column, int row, const QString& text) { cells[{column, row}] = text; });
    return cells;
}

// A busy handler that holds the calling thread once, so that the worksheet is parsed far ahead
// while the shared strings are read.
std::function<void()> HoldOnce()
{
    // The flag lives inside the lambda, hence `mutable`: the first call sleeps and later ones
    // return at once. Each call of HoldOnce() makes a fresh flag, so every source that is given
    // one is held again.
    return [held = false]() mutable {
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held = true;
    };
}

} // namespace

// Qt Test runs the private slots in the order declared, each test once per row of its _data slot.
// The tests share only the temporary folder. Each writes a file name of its own, and a test with
// data rows overwrites its file for every row, so no test depends on what another left behind.
class TestXlsxReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the tests, which would otherwise fail one by one
    // for want of a folder to write to.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void anyReadingOrder();
    void wantedColumns();
    void megabyteCell();
    void sheetChoice_data();
    void sheetChoice();
    void byteOrderMarkKept_data();
    void byteOrderMarkKept();
    void damagedParts_data();
    void damagedParts();
    void damagedArchive_data();
    void damagedArchive();
    void damageStaysReported();
    void rowsParsedAhead();
    void busyWhileOpening();
    void sheetReadWhileStringsAre_data();
    void sheetReadWhileStringsAre();
    void damageWhileStringsAreRead_data();
    void damageWhileStringsAreRead();
    void stopWhileStringsAreRead();

private:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Deletes the folder with the generated workbooks when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Rows and columns in any order give the same texts as reading straight down.
void TestXlsxReader::anyReadingOrder()
{
    WorkbookBuilder().sheetData(Rows(300, 4)).write(path("order.xlsx"));
    zz::XlsxCellSource source;
    source.open(path("order.xlsx"));
    std::vector<std::pair<int, int>> cells;
    // Goes two rows and one column past the data, 302 * 5 = 1510 positions, so that reading
    // outside the sheet is mixed in with the jumps and has to give an empty text.
    for (int row = 0; row < 302; ++row) {
        for (int column = 0; column < 5; ++column)
            cells.emplace_back(column, row);
    }
    // The fixed seed gives the same random numbers in every run, so a failing order can be
    // repeated.
    std::mt19937 random(7);
    std::shuffle(cells.begin(), cells.end(), random);
    std::reverse(cells.begin(), cells.begin() + 100);
    for (const auto& [column, row] : cells) {
        const QString expected = column < 4 && row < 300 ? Expected(column, row) : QString();
        QCOMPARE(source.readCell(column, row), expected);
    }
}

// Only the announced columns are kept, yet reading another one still gives its text.
void TestXlsxReader::wantedColumns()
{
    WorkbookBuilder().sheetData(Rows(50, 4)).write(path("wanted.xlsx"));
    zz::XlsxCellSource source;
    source.open(path("wanted.xlsx"));
    // Read before any column is announced. Column B is then left out of the wanted ones, which
    // makes the later reads of it the interesting ones.
    QCOMPARE(source.readCell(1, 0), u"B1"_s);
    source.setWantedColumns({0, 2});
    for (int row = 1; row < 20; ++row) {
        QCOMPARE(source.readCell(0, row), Expected(0, row));
        QCOMPARE(source.readCell(2, row), Expected(2, row));
    }
    QCOMPARE(source.readCell(3, 19), u"D20"_s); // the current row, read again with the new column
    // A column not announced, further down than the reader has been. The read of D32 does the same
    // with another column on the next row, and the last one goes back to the very first row.
    QCOMPARE(source.readCell(1, 30), u"B31"_s);
    QCOMPARE(source.readCell(3, 31), u"D32"_s);
    QCOMPARE(source.readCell(1, 0), u"B1"_s);
}

// One cell of 500000 two-byte characters, a million bytes of UTF-8. Counting the umlauts as well
// as the length shows that no character was torn or replaced where the text was handed over in
// pieces, and B1 shows that parsing goes on correctly behind the long cell.
void TestXlsxReader::megabyteCell()
{
    std::string text;
    for (int i = 0; i < 500000; ++i)
        text += "ä";
    WorkbookBuilder()
        .sheetData(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + text +
                   R"(</t></is></c><c r="B1"><v>2</v></c></row>)")
        .write(path("big.xlsx"));
    zz::XlsxCellSource source;
    source.open(path("big.xlsx"));
    const QString cell = source.readCell(0, 0);
    QCOMPARE(cell.size(), 500000);
    QCOMPARE(cell.count(u'ä'), 500000);
    QCOMPARE(source.readCell(1, 0), u"2"_s);
}

// The sheet read is the one a spreadsheet program opens with: the active one, else the first
// visible one.
void TestXlsxReader::sheetChoice_data()
{
    QTest::addColumn<QByteArray>("workbook"); // the <bookViews> and <sheets> of three sheets A, B, C
    QTest::addColumn<QString>("read");        // the text of A1 of the sheet read

    // Each argument is attribute text put directly behind r:id, so it must begin with a space or
    // be empty. The relationship ids 1, 3 and 4 differ from the sheet positions on purpose of the
    // lookup: the sheet's part can be found only through the relationships, not by counting.
    const auto sheets = [](const char* a, const char* b, const char* c) {
        return QByteArray(R"(<sheets><sheet name="A" sheetId="1" r:id="rId1")") + a +
               R"(/><sheet name="B" sheetId="2" r:id="rId3")" + b +
               R"(/><sheet name="C" sheetId="3" r:id="rId4")" + c + "/></sheets>";
    };
    QTest::newRow("no view, all visible: the first sheet") << sheets("", "", "") << u"A"_s;
    QTest::newRow("no view, the first hidden: the second") << sheets(R"( state="hidden")", "", "") << u"B"_s;
    QTest::newRow("view without active tab, the first two hidden: the third")
        << "<bookViews><workbookView/></bookViews>" +
               sheets(R"( state="hidden")", R"( state="veryHidden")", "")
        << u"C"_s;
    QTest::newRow("state visible written out counts as visible")
        << sheets(R"( state="visible")", "", "") << u"A"_s;
    // activeTab counts from zero, so 2 is sheet C. The hidden sheet A still counts; skipping it
    // would put the index out of range.
    QTest::newRow("the active tab is read even after a hidden sheet")
        << R"(<bookViews><workbookView activeTab="2"/></bookViews>)" + sheets(R"( state="hidden")", "", "")
        << u"C"_s;
    // Index 7 with three sheets must fall back to the rule for a missing active tab, and since A
    // is hidden that gives B rather than simply the first sheet.
    QTest::newRow("active tab out of range: the first visible sheet")
        << R"(<bookViews><workbookView activeTab="7"/></bookViews>)" + sheets(R"( state="hidden")", "", "")
        << u"B"_s;
    QTest::newRow("all hidden: the first sheet")
        << sheets(R"( state="hidden")", R"( state="hidden")", R"( state="hidden")") << u"A"_s;
}

void TestXlsxReader::sheetChoice()
{
    QFETCH(QByteArray, workbook);
    QFETCH(QString, read);
    // A complete worksheet whose A1 holds the sheet's own name, so the text read tells which sheet
    // was chosen.
    const auto sheet = [](const char* text) {
        return std::string(
                   R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>)") +
               text + "</t></is></c></row></sheetData></worksheet>";
    };
    // The workbook and its relationships are replaced together because the ids in one must match
    // the other. These relationships name no shared strings, so that part is removed too, and the
    // sheets use inline strings only.
    WorkbookBuilder()
        .part(
            "xl/workbook.xml",
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
                workbook.toStdString() + "</workbook>")
        .part(
            "xl/_rels/workbook.xml.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet3.xml"/></Relationships>)")
        .remove("xl/sharedStrings.xml")
        .part("xl/worksheets/sheet1.xml", sheet("A"))
        .part("xl/worksheets/sheet2.xml", sheet("B"))
        .part("xl/worksheets/sheet3.xml", sheet("C"))
        .write(path("sheets.xlsx"));
    zz::XlsxCellSource source;
    source.open(path("sheets.xlsx"));
    QCOMPARE(source.readCell(0, 0), read);
}

// A U+FEFF at the start of a text cell is a character of the cell, as in a CSV field.
void TestXlsxReader::byteOrderMarkKept_data()
{
    QTest::addColumn<QByteArray>("strings"); // the <si> items of the shared strings
    QTest::addColumn<QByteArray>("cell");    // the cell A1
    QTest::addColumn<QString>("text");
    // The three UTF-8 bytes of U+FEFF. A decoder that takes the start of each text for the start
    // of a stream would swallow them as a byte order mark.
    const QByteArray mark = "\xEF\xBB\xBF";
    // A filler for the rows whose cell does not use the shared strings, so that the table still
    // has an entry.
    const QByteArray none = "<si><t>-</t></si>";
    QTest::newRow("shared string") << "<si><t>" + mark + "Kugelhahn</t></si>"
                                   << QByteArray(R"(<c r="A1" t="s"><v>0</v></c>)") << u"\uFEFFKugelhahn"_s;
    // With two marks, a reader dropping only the first would still be caught. The literal is split
    // before the "e" because a hexadecimal escape takes in every hex digit that follows, and \x9Fe
    // would become a single value too large for a char.
    QTest::newRow("shared string of two marks, umlauts after them")
        << "<si><t>" + mark + mark +
               "Gr\xC3\xB6\xC3\x9F"
               "e</t></si>"
        << QByteArray(R"(<c r="A1" t="s"><v>0</v></c>)") << u"\uFEFF\uFEFFGröße"_s;
    // Here dropping the mark would leave an empty text, which looks like an empty cell.
    QTest::newRow("shared string of the mark only")
        << "<si><t>" + mark + "</t></si>" << QByteArray(R"(<c r="A1" t="s"><v>0</v></c>)") << u"\uFEFF"_s;
    // In this format _xHHHH_ inside a text stands for the character with that code, so the mark
    // appears only after the XML has been decoded.
    QTest::newRow("shared string as an escape")
        << QByteArray("<si><t>_xFEFF_Rohr</t></si>") << QByteArray(R"(<c r="A1" t="s"><v>0</v></c>)")
        << u"\uFEFFRohr"_s;
    QTest::newRow("inline string") << none
                                   << R"(<c r="A1" t="inlineStr"><is><t>)" + mark + "Rohr</t></is></c>"
                                   << u"\uFEFFRohr"_s;
    QTest::newRow("formula text") << none << R"(<c r="A1" t="str"><f>A2</f><v>)" + mark + "Rohr</v></c>"
                                  << u"\uFEFFRohr"_s;
}

void TestXlsxReader::byteOrderMarkKept()
{
    QFETCH(QByteArray, strings);
    QFETCH(QByteArray, cell);
    QFETCH(QString, text);
    WorkbookBuilder()
        .part("xl/sharedStrings.xml",
              R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                  strings.toStdString() + "</sst>")
        .sheetData(R"(<row r="1">)" + cell.toStdString() + "</row>")
        .write(path("mark.xlsx"));
    zz::XlsxCellSource source;
    source.open(path("mark.xlsx"));
    QCOMPARE(source.readCell(0, 0), text);
    // The same cell is read in three ways, as a string, as a view and through forEachCell() in
    // SerialCells(), and the mark has to survive each of them.
    QCOMPARE(source.readCellView(0, 0), text);
    // The key gets a name because the comma in a braced pair would split the arguments of the
    // QCOMPARE macro. Should the cell be missing, operator[] on the map supplies an empty text and
    // the compare fails.
    const auto first = std::make_pair(0, 0);
    QCOMPARE(SerialCells(path("mark.xlsx"))[first], text);
}

void TestXlsxReader::damagedParts_data()
{
    QTest::addColumn<QString>("part"); // the part replaced (or removed when `content` is null)
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("atOpen"); // refused by open(), else by reading row 10
    QTest::addColumn<QString>("cause");
    const QString sheet = u"xl/worksheets/sheet1.xml"_s;
    const QByteArray head =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    const QByteArray tail = "</sheetData></worksheet>";
    const QByteArray row1 = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
    // Entity b stands for ten times a, and a for ten letters, so &b; would grow to 100 characters.
    // That is harmless in size: the refusal has to come from the DOCTYPE itself, not from a limit
    // on the expanded text.
    const QByteArray doctype =
        R"(<?xml version="1.0"?><!DOCTYPE lol [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)";

    QTest::newRow("missing worksheet") << sheet << QByteArray() << true << u"fehlt im Archiv"_s;
    QTest::newRow("missing shared strings")
        << u"xl/sharedStrings.xml"_s << QByteArray() << true << u"gemeinsamen Texten"_s;
    QTest::newRow("missing workbook relationships")
        << u"xl/_rels/workbook.xml.rels"_s << QByteArray() << true << u"workbook.xml.rels fehlt"_s;
    // The damage sits in row 10 with an intact row 1 before it. In this table damage in the first
    // row given is refused by open(), while damage in a later row is met only when reading gets
    // there. Index 7 is too large because the builder's own table holds two texts.
    QTest::newRow("shared-string index out of range")
        << sheet << head + R"(<row r="1"/><row r="10"><c r="A10" t="s"><v>7</v></c></row>)" + tail << false
        << u"A10 nennt den gemeinsamen Text 7, es gibt nur 2"_s;
    QTest::newRow("malformed worksheet")
        << sheet << head + row1 + "<row r=\"2\"><c></row>" + tail << false << u"kein gültiges XML"_s;
    QTest::newRow("truncated worksheet")
        << sheet << head + row1 + "<row r=\"2\"><c r=\"A2\"><v>2" << false << u"kein gültiges XML"_s;
    QTest::newRow("malformed workbook") << u"xl/workbook.xml"_s << QByteArray("<workbook><sheets>") << true
                                        << u"workbook.xml ist kein gültiges XML"_s;
    QTest::newRow("entity expansion in the worksheet")
        << sheet << doctype + head + R"(<row r="1"><c r="A1" t="str"><v>&b;</v></c></row>)" + tail << true
        << u"DOCTYPE"_s;
    QTest::newRow("entity expansion in the shared strings")
        << u"xl/sharedStrings.xml"_s << doctype + "<sst><si><t>&b;</t></si></sst>" << true << u"DOCTYPE"_s;
    QTest::newRow("DOCTYPE in the workbook")
        << u"xl/workbook.xml"_s
        << QByteArray(R"(<?xml version="1.0"?><!DOCTYPE workbook SYSTEM "x.dtd"><workbook/>)") << true
        << u"DOCTYPE"_s;
    // The elements are not closed either, so the part is also malformed. The expected message
    // names the nesting, which means the depth has to be checked while parsing and not after the
    // end of the part.
    QTest::newRow("deep nesting") << sheet
                                  << head + R"(<row r="1"><c r="A1" t="inlineStr"><is>)" +
                                         QByteArray("<r>").repeated(100000)
                                  << true << u"verschachtelt"_s;
    // One past the last row of the format, 2^20 = 1048576. The cell has no reference of its own,
    // so the row number alone must cause the refusal.
    QTest::newRow("row beyond 1048576") << sheet << head + R"(<row r="1048577"><c><v>1</v></c></row>)" + tail
                                        << true << u"mehr als 1048576 Zeilen"_s;
    // XFD is the last column, number 16384, and XFE the next one.
    QTest::newRow("column beyond XFD")
        << sheet << head + R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)" + tail << true << u"XFD"_s;
    // Letters read as a base-26 number outgrow 32 bits after seven of them, so the bound has to be
    // applied while the letters are read, not to the finished number.
    QTest::newRow("huge column letters")
        << sheet << head + R"(<row r="1"><c r="ZZZZZZZZZZZZZZ1"><v>1</v></c></row>)" + tail << true
        << u"XFD"_s;
    QTest::newRow("row reference goes backwards")
        << sheet
        << head + R"(<row r="5"><c r="A5"><v>1</v></c></row><row r="3"><c r="A3"><v>1</v></c></row>)" + tail
        << false << u"Zeile 3 nach Zeile 5"_s;
    // 0xC3 opens a two-byte sequence, but 0x28 is a plain parenthesis and no continuation byte.
    QTest::newRow("invalid UTF-8 in the shared strings")
        << u"xl/sharedStrings.xml"_s << QByteArray("<sst><si><t>a\xC3\x28</t></si></sst>") << true
        << u"sharedStrings.xml ist kein gültiges XML"_s;
    QTest::newRow("number that is none")
        << sheet << head + R"(<row r="1"/><row r="10"><c r="A10"><v>1,5x</v></c></row>)" + tail << false
        << u"A10 enthält keine gültige Zahl"_s;
    QTest::newRow("cell reference of digits only")
        << sheet << head + R"(<row r="1"><c r="15"><v>1</v></c></row>)" + tail << true
        << u"ungültigen Zellbezug"_s;
    QTest::newRow("no worksheet in the workbook")
        << u"xl/workbook.xml"_s << QByteArray(R"(<workbook><sheets/></workbook>)") << true
        << u"kein Tabellenblatt"_s;
}

void TestXlsxReader::damagedParts()
{
    QFETCH(QString, part);
    QFETCH(QByteArray, content);
    QFETCH(bool, atOpen);
    QFETCH(QString, cause);
    WorkbookBuilder builder;
    // Null and empty differ here: a default-constructed QByteArray removes the part, while an
    // empty but non-null one would write a part without content.
    if (content.isNull())
        builder.remove(part.toStdString());
    else
        builder.part(part.toStdString(), content.toStdString());
    const QString file = path("damaged.xlsx");
    builder.write(file);

    zz::XlsxCellSource source;
    QString message;
    // Stays true until open() has returned, so after an exception it tells which of the two calls
    // failed.
    bool failedAtOpen = true;
    try {
        source.open(file);
        failedAtOpen = false;
        // Ten rows from zero reach row 10 of the worksheet, the last one in which the data rows
        // place damage.
        for (int row = 0; row < 10; ++row)
            source.readCell(0, row);
    } catch (const zz::Error& e) {
        message = e.message();
        if (!failedAtOpen)
            QVERIFY2(dynamic_cast<const zz::WorkbookDamaged*>(&e) != nullptr,
                     "damage while reading is WorkbookDamaged");
    }
    // Checked first, because a reading that goes through without an exception would otherwise be
    // reported as a wrong message. Each message must name the file as the user sees it, with
    // native separators, as well as the cause.
    QVERIFY2(!message.isEmpty(), "no error");
    QCOMPARE(failedAtOpen, atOpen);
    QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    QVERIFY2(message.contains(cause), qPrintable(message));
}

void TestXlsxReader::damagedArchive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("empty file") << u"empty"_s << u"leer"_s;
    QTest::newRow("not a zip") << u"text"_s << u"kein ZIP-Archiv"_s;
    QTest::newRow("truncated") << u"truncated"_s << u"beschädigt"_s;
    QTest::newRow("wrong CRC") << u"crc"_s << u"beschädigt"_s;
    QTest::newRow("wrong CRC of a deflated part") << u"deflated crc"_s << u"Prüfsumme"_s;
    QTest::newRow("deflated part damaged") << u"deflated data"_s << u"beschädigt"_s;
    QTest::newRow("deflated part cut short") << u"deflated short"_s << u"beschädigt"_s;
    QTest::newRow("zip bomb") << u"bomb"_s << u"verdächtig stark gepackt"_s;
    QTest::newRow("part beyond the size bound") << u"large"_s << u"zu groß"_s;
    QTest::newRow("a folder") << u"folder"_s << u"kann nicht"_s;
}

void TestXlsxReader::damagedArchive()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    const QString file = path("archive.xlsx");
    // The path is the same for every data row, so the file of the previous one is cleared away
    // first.
    QFile::remove(file);
    zz::XlsxLimits limits;
    WorkbookBuilder builder;
    builder.sheetData(Rows(20, 3));
    if (kind == u"empty"_s || kind == u"text"_s) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(kind == u"text"_s ? "Attachment not found!" : "");
    } else if (kind == u"truncated"_s) {
        builder.write(file);
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadWrite));
        // The directory of a ZIP archive stands at its end, so cutting the file in half loses it.
        QVERIFY(out.resize(out.size() / 2));
    } else if (kind == u"crc"_s) {
        // The part must be stored uncompressed for the cell's text to be found in the file's
        // bytes. Turning B7 into B8 at offset 4 of the match keeps the length and the XML valid,
        // so only the checksum can reveal the change.
        builder.store().write(file);
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadWrite));
        QByteArray bytes = out.readAll();
        const qsizetype at = bytes.indexOf("<t>B7</t>");
        QVERIFY(at > 0);
        bytes[at + 4] = '8';
        // readAll() has left the position at the end. Going back to the start overwrites the file
        // in place, and since the length is unchanged no old bytes remain behind.
        out.seek(0);
        out.write(bytes);
    } else if (kind.startsWith(u"deflated"_s)) {
        builder.write(file);
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadWrite));
        QByteArray bytes = out.readAll();
        // The worksheet's local header, then its central directory entry.
        const QByteArray name = "xl/worksheets/sheet1.xml";
        // A local header has 30 fixed bytes before the name, a central directory entry 46. The
        // second search starts at local + 31, one byte past the first match, so it finds the next
        // occurrence. The signature checks below catch a match that was ordinary content.
        const qsizetype local = bytes.indexOf(name) - 30;
        const qsizetype central = bytes.indexOf(name, local + 31) - 46;
        QVERIFY(local >= 0 && central > local);
        QCOMPARE(bytes.mid(local, 4), QByteArray("PK\x03\x04"));
        QCOMPARE(bytes.mid(central, 4), QByteArray("PK\x01\x02"));
        // ZIP fields are little-endian. The casts to quint8 keep a byte above 0x7F from being
        // sign-extended and spoiling the upper bits.
        const auto u16 = [&bytes](qsizetype at) { return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8; };
        // The data follows the fixed header, the name (length at offset 26) and the extra field
        // (length at offset 28). For this name of 24 characters and no extra field that is local +
        // 54. The packed size is the 32-bit value at offset 18, put together from two halves.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        const qsizetype packed = u16(local + 18) | qsizetype(u16(local + 20)) << 16;
        // Makes sure the local header states the size, and leaves room for the eight bytes
        // overwritten from a third of the way in: with 17 packed bytes those are 5 to 12.
        QVERIFY(packed > 16);
        if (kind == u"deflated crc"_s) {
            // The checksum is stored twice, at offset 14 of the local header and 16 of the central
            // entry. Both get the same change, so they still agree with each other and only the
            // comparison with the unpacked data fails.
            bytes[local + 14] = char(bytes[local + 14] ^ 0x5A);
            bytes[central + 16] = char(bytes[central + 16] ^ 0x5A);
        } else if (kind == u"deflated data"_s) {
            for (qsizetype i = packed / 3; i < packed / 3 + 8; ++i)
                bytes[data + i] = char(0xFF);
        } else {
            // The stated packed size shrinks, so the stream ends before its last block.
            for (const qsizetype at : {local + 18, central + 20})
                bytes[at] = char(quint8(bytes[at]) - 8);
        }
        out.seek(0);
        out.write(bytes);
    } else if (kind == u"bomb"_s) {
        // Three MiB of spaces after the only row are valid XML but shrink to a few kilobytes, so
        // the ratio of the sizes is what gives the part away.
        builder.sheetData(Rows(1, 1) + std::string(3 << 20, ' ')).write(file);
    } else if (kind == u"large"_s) {
        // The 60 cells of the worksheet take over 40 bytes each, so the part is well above 1000
        // bytes while being otherwise intact.
        limits.maxPartBytes = 1000;
        builder.write(file);
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(file));
    }

    zz::XlsxCellSource source(limits);
    QString message;
    try {
        source.open(file);
        // Reads on past the 20 rows, so a fault that shows only at the end of the part, such as a
        // wrong checksum, is reached too. Unlike damagedParts(), this test accepts the error from
        // either call.
        for (int row = 0; row < 30; ++row)
            source.readCell(1, row);
    } catch (const zz::Error& e) {
        message = e.message();
    }
    // Only the folder case leaves a directory here, which QFile::remove() could not delete; for a
    // plain file this does nothing. It comes before the checks because a failing one returns at
    // once.
    QDir(file).removeRecursively();
    QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    QVERIFY2(message.contains(cause), qPrintable(message));
}

// Once the worksheet turned out damaged, every later read says so, also of rows read before.
void TestXlsxReader::damageStaysReported()
{
    // Rows 1 to 5 are sound. The entity in row 6 is not declared anywhere, which makes the XML
    // malformed from there on.
    WorkbookBuilder()
        .sheetData(Rows(5, 2) + "<row r=\"6\"><c r=\"A6\"><v>&bogus;</v></c></row>")
        .write(path("late.xlsx"));
    zz::XlsxCellSource source;
    source.open(path("late.xlsx"));
    QCOMPARE(source.readCell(0, 4), u"A5"_s);
    QVERIFY_THROWS_EXCEPTION(zz::WorkbookDamaged, source.readCell(0, 5));
    QVERIFY_THROWS_EXCEPTION(zz::WorkbookDamaged, source.readCell(0, 0));
    // Opening the same file again clears the remembered error: B1 lies before the damage and can
    // be read once more.
    source.close();
    source.open(path("late.xlsx"));
    QCOMPARE(source.readCell(1, 0), u"B1"_s);
}

// Once the columns are announced, rows are parsed ahead on a second thread in batches: many
// batches, gaps between rows, cells large enough to end a batch early, a column asked for late,
// damage found far ahead of the reader, and closing while the batches wait.
void TestXlsxReader::rowsParsedAhead()
{
    const std::string big(300000, 'x');
    std::string xml;
    // After a row divisible by 7 the next two are left out: 7 is followed by 10, and 14 by 17. The
    // rows missing are therefore those from 8 on that leave 1 or 2 when divided by 7.
    for (int r = 1; r <= 3000; r += (r % 7 == 0 ? 3 : 1)) {
        const std::string n = std::to_string(r);
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
               "\" t=\"inlineStr\"><is><t>" + (r % 100 == 0 ? big : "B" + n) + "</t></is></c><c r=\"C" + n +
               "\" t=\"inlineStr\"><is><t>C" + n + "</t></is></c></row>";
    }
    WorkbookBuilder()
        .sheetData(xml + "<row r=\"3001\"><c r=\"A3001\"><v>&bogus;</v></c></row>")
        .write(path("ahead.xlsx"));

    zz::XlsxCellSource source;
    source.open(path("ahead.xlsx"));
    source.setWantedColumns({0, 1});
    for (int row = 0; row < 3000; ++row) {
        const int r = row + 1;
        // The same rule as in the generator: rows 1 and 2 exist although their remainders are 1
        // and 2, while 8 and 9 do not.
        const bool present = r < 8 || (r % 7 != 1 && r % 7 != 2);
        const QString a = source.readCell(0, row);
        QCOMPARE(a, present ? QString::number(r) : QString());
        if (present && r % 100 == 0)
            QCOMPARE(source.readCell(1, row).size(), qsizetype(big.size()));
        if (row >= 1500 && present)
            QCOMPARE(source.readCell(2, row), u"C"_s + QString::number(r)); // asked for late
    }
    // Zero-based row 3000 is the damaged row 3001. The parser may have met the damage long before,
    // yet the loop above had to receive every earlier row intact.
    QVERIFY_THROWS_EXCEPTION(zz::WorkbookDamaged, source.readCell(0, 3000));

    zz::XlsxCellSource early;
    early.open(path("ahead.xlsx"));
    early.setWantedColumns({0});
    QCOMPARE(early.readCell(0, 1), u"2"_s);
    early.close();
}

// Opening a list with many shared strings gives the caller a word now and then, so a window
// can repaint; the table read is the same.
void TestXlsxReader::busyWhileOpening()
{
    std::string sst = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    for (int i = 0; i < 400000; ++i)
        sst += "<si><t>Text " + std::to_string(i) + "</t></si>";
    sst += "</sst>";
    WorkbookBuilder()
        .part("xl/sharedStrings.xml", sst)
        .sheetData(R"(<row r="1"><c r="A1" t="s"><v>399999</v></c></row>)")
        .write(path("busy.xlsx"));
    zz::XlsxCellSource source;
    int calls = 0;
    source.setBusyHandler([&calls] { ++calls; });
    source.open(path("busy.xlsx"));
    // One call for each full 8 MiB of the part. The table here has about 10.7 million bytes, which
    // gives exactly one.
    QCOMPARE(calls, int(sst.size() >> 23));
    QCOMPARE(source.readCell(0, 0), u"Text 399999"_s);
}

// The worksheet is parsed while the shared strings are read, keeping the rows as stored until
// the table is complete: the rows given are those of the serial reading, whether the rows kept
// fit the bound or the worksheet waits for the table, and whether the columns are announced.
void TestXlsxReader::sheetReadWhileStringsAre_data()
{
    QTest::addColumn<quint64>("backlogBytes");
    QTest::addColumn<bool>("announce"); // columns A and E announced after the heading row
    QTest::addColumn<bool>("refuse");   // no thread may start: everything is read in step
    // A bound of 64 MiB holds the whole worksheet, while one byte is exceeded by the first row, so
    // the worksheet has to wait for the table.
    for (const quint64 bytes : {quint64(64) << 20, quint64(1)}) {
        for (const bool announce : {false, true}) {
            QTest::addRow("%s, %s", bytes > 1 ? "rows kept" : "worksheet waits",
                          announce ? "columns announced" : "every column")
                << bytes << announce << false;
        }
    }
    for (const bool announce : {false, true})
        QTest::addRow("no thread, %s", announce ? "columns announced" : "every column")
            << (quint64(64) << 20) << announce << true;
}

void TestXlsxReader::sheetReadWhileStringsAre()
{
    QFETCH(quint64, backlogBytes);
    QFETCH(bool, announce);
    QFETCH(bool, refuse);
    // Set before both readings and kept until the end of the test, so the numbers in column B are
    // formatted with the same separator in the reference and in the cells compared with it.
    const zz::test::DecimalSeparatorGuard separator(u',');
    const QString file = path("overlap.xlsx");
    // The relationships are written out in full because they have to name the styles part too,
    // next to the worksheet and the shared strings.
    WorkbookBuilder()
        .part("xl/sharedStrings.xml", LargeSharedStrings())
        .part("xl/styles.xml", DateStyles)
        .part(
            "xl/_rels/workbook.xml.rels",
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)")
        .sheetData(MixedRows(6000))
        .write(file);
    const auto serial = SerialCells(file);
    QVERIFY(serial.at({2, 0}) != u"40001"_s); // a date: the styles are read too
    QCOMPARE(serial.at({4, 1}), u"Text 399998"_s);

    // Created only after the reference has been read, and held in the function's scope so that the
    // refusal lasts through opening and all the reading below. An optional is used because the
    // object takes effect by existing.
    std::optional<zz::RefuseHelperThreads> refused;
    if (refuse)
        refused.emplace();
    zz::XlsxLimits limits;
    limits.maxBacklogBytes = backlogBytes;
    zz::XlsxCellSource source(limits);
    source.setBusyHandler(HoldOnce());
    source.open(file);
    const auto cell = [&serial](int column, int row) {
        const auto found = serial.find({column, row});
        return found == serial.end() ? QString() : found->second;
    };
    // The heading row is read before the announcement. Column index 5 lies beyond the last column
    // E and has to be empty, like the two rows past the end in the loop below.
    for (int column = 0; column < 6; ++column)
        QCOMPARE(source.readCell(column, 0), cell(column, 0));
    if (announce)
        source.setWantedColumns({0, 4});
    for (int row = 1; row < 6002; ++row) {
        // The announced columns A and E come first. C and D follow at once although they were not
        // announced; B is held back until row 5001, far into the sheet.
        for (const int column : {0, 4, 1, 2, 3}) {
            if (announce && column == 1 && row < 5000)
                continue; // asked for late: the worksheet is read again
            QCOMPARE(source.readCell(column, row), cell(column, row));
        }
    }
}

// Damage in the shared strings fails the opening, with or without a damaged worksheet beside
// it; damage in the worksheet reaches the reader after every row before it, also when the
// worksheet was parsed long before the table was complete.
void TestXlsxReader::damageWhileStringsAreRead_data()
{
    QTest::addColumn<bool>("stringsDamaged");
    QTest::addColumn<int>("damagedRow"); // 1-based row of the worksheet's damage, 0 for none
    QTest::addColumn<QString>("damage"); // the row's content
    QTest::addColumn<bool>("atOpen");
    QTest::addColumn<QString>("cause");
    // Both placeholders take the row number. The first cell is well formed and the second is left
    // open, so the row breaks only after a good cell has been parsed.
    const QString malformed = uR"(<row r="%1"><c r="A%1"><v>1</v></c><c></row>)"_s;
    // The table's indexes run from 0 to 399999, so 400000 is the first one out of range. The XML
    // is valid: this damage can be detected only once the size of the table is known.
    const QString outOfRange = uR"(<row r="%1"><c r="A%1" t="s"><v>400000</v></c></row>)"_s;
    QTest::newRow("damaged strings, good worksheet")
        << true << 0 << QString() << true << u"sharedStrings.xml ist kein gültiges XML"_s;
    QTest::newRow("damaged strings, worksheet damaged in row 1")
        << true << 1 << malformed << true << u"sharedStrings.xml ist kein gültiges XML"_s;
    QTest::newRow("damaged strings, worksheet damaged in row 3000")
        << true << 3000 << malformed << true << u"sharedStrings.xml ist kein gültiges XML"_s;
    QTest::newRow("worksheet damaged in row 1")
        << false << 1 << malformed << true << u"sheet1.xml ist kein gültiges XML"_s;
    QTest::newRow("worksheet damaged in row 3000")
        << false << 3000 << malformed << false << u"sheet1.xml ist kein gültiges XML"_s;
    QTest::newRow("shared string out of range in row 3000")
        << false << 3000 << outOfRange << false
        << u"Die Zelle A3000 nennt den gemeinsamen Text 400000, es gibt nur 400000"_s;
}

void TestXlsxReader::damageWhileStringsAreRead()
{
    QFETCH(bool, stringsDamaged);
    QFETCH(int, damagedRow);
    QFETCH(QString, damage);
    QFETCH(bool, atOpen);
    QFETCH(QString, cause);
    std::string sst = LargeSharedStrings();
    // So close to the end, the fault is met only after almost the entire table has been read,
    // which gives the worksheet time to get ahead or to find its own damage first.
    if (stringsDamaged)
        sst.insert(sst.size() - 100, "\xC3\x28"); // invalid UTF-8 near the end
    // Puts the damaged row in place of the regular one. For row 3000 that is rows 1 to 2999, the
    // damage, then 3001 onwards cut from the full text. The row after the damaged one must exist:
    // with 12 the search for row 13 would find nothing and substr() would throw.
    std::string rows = MixedRows(damagedRow == 0 ? 4000 : damagedRow - 1);
    if (damagedRow > 0) {
        const std::string all = MixedRows(4000);
        rows += damage.arg(damagedRow).toStdString() +
                all.substr(all.find("<row r=\"" + std::to_string(damagedRow + 1) + "\""));
    }
    const QString file = path("overlap-damage.xlsx");
    WorkbookBuilder().part("xl/sharedStrings.xml", sst).sheetData(rows).write(file);

    // The rows kept, the worksheet waiting for the table, and no thread at all.
    for (const quint64 bytes : {quint64(64) << 20, quint64(1), quint64(0)}) {
        // Zero serves as the mark for the run without helper threads. The object is declared
        // inside the loop, so the refusal ends with each pass.
        std::optional<zz::RefuseHelperThreads> refused;
        if (bytes == 0)
            refused.emplace();
        zz::XlsxLimits limits;
        limits.maxBacklogBytes = bytes;
        zz::XlsxCellSource source(limits);
        source.setBusyHandler(HoldOnce());
        QString message;
        bool failedAtOpen = true;
        int reached = -1;
        try {
            source.open(file);
            failedAtOpen = false;
            for (int row = 0; row < 4000; ++row) {
                // Column A depends on the shared strings and D does not, so both kinds are
                // followed up to the damage. Only every thirteenth row may be empty.
                QCOMPARE(source.readCell(0, row).isEmpty(), (row + 1) % 13 == 0);
                QCOMPARE(source.readCell(3, row),
                         (row + 1) % 13 == 0 ? QString() : u"D"_s + QString::number(row + 1));
                reached = row;
            }
        } catch (const zz::Error& e) {
            message = e.message();
        }
        QCOMPARE(failedAtOpen, atOpen);
        QVERIFY2(message.contains(QDir::toNativeSeparators(file)) && message.contains(cause),
                 qPrintable(message));
        // Damage in row 3000 has the zero-based index 2999, so the last row read in full must be
        // 2998.
        if (!atOpen)
            QCOMPARE(reached, damagedRow - 2); // every row before the damaged one
    }
}

// The reader goes away while the shared strings are still read, here because the busy handler
// throws, while the worksheet is parsed ahead or waits: nothing is left running, and the next
// opening reads the workbook in full.
void TestXlsxReader::stopWhileStringsAreRead()
{
    const QString file = path("overlap-stop.xlsx");
    WorkbookBuilder()
        .part("xl/sharedStrings.xml", LargeSharedStrings())
        .sheetData(MixedRows(20000))
        .write(file);
    for (const quint64 bytes : {quint64(64) << 20, quint64(1)}) {
        zz::XlsxLimits limits;
        limits.maxBacklogBytes = bytes;
        zz::XlsxCellSource source(limits);
        // The sleep lets the worksheet's side get going before the exception leaves open() from
        // inside the reading of the shared strings.
        source.setBusyHandler([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            throw std::runtime_error("cancelled");
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, source.open(file));
        QCOMPARE(source.readCell(3, 0), QString()); // closed
        // Without removing the handler the second opening would be cancelled just like the first.
        source.setBusyHandler({});
        source.open(file);
        // Row 2 points at entry 2 * 7919 = 15838, which shows that the table is there again, and
        // the last row shows that the worksheet was read to its end.
        QCOMPARE(source.readCell(0, 1), u"Text 15838"_s);
        QCOMPARE(source.readCell(3, 19999), u"D20000"_s);
    }
}

// Runs with a QCoreApplication, so no display is needed. The generated .moc must be included after
// it because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "TestXlsxReader.moc"
