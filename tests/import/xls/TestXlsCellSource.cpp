// Our .xls reader: the same list saved as .xls by LibreOffice, gnumeric and Excel gives the cells
// of its .xlsx form; every kind of cell record, in BIFF8 and BIFF5; and damaged files, each
// refused with a message that names the file and the cause.

#include "import/xls/XlsCellSource.h"
#include "import/xlsx/XlsxCellSource.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "testsupport/XlsBuilder.h"

#include <map>
#include <QDate>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using zz::test::BiffRecordBytes;
using zz::test::Le16;
using zz::test::Le32;
using zz::test::XlsBuilder;

namespace {

const QString DataDir = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/import/xls/data/");

using Cells = std::map<QString, QString>; // "A1" -> text

// Fills a map, so unlike a listing the result does not depend on the order in which a source hands
// out its cells.
template <typename Source> Cells ReadAll(const QString& path)
{
    Source source;
    source.open(path);
    Cells cells;
    source.forEachCell([&cells](int column, int row, const QString& text) {
        QString letters;
        // Column letters count from 1 to 26 without a zero, hence the c - 1 in both places. Column
        // 27 starts as c = 28: 27 % 26 = 1 gives B, then c = 27 / 26 = 1 gives A in front, so
        // "AB".
        for (int c = column + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(u'A' + (c - 1) % 26));
        // If a source reported the same cell twice, the later text would replace the earlier one
        // without notice.
        cells[letters + QString::number(row + 1)] = text;
    });
    return cells;
}

// The length is passed along because the data contains zero bytes; made from the pointer alone,
// the array would end at the first of them.
QByteArray Bytes(const std::string& bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The name of the stream goes with the format: BIFF8 workbooks keep their records in "Workbook",
// BIFF5 ones in "Book".
QByteArray Xls(const XlsBuilder& builder)
{
    return Bytes(zz::test::CompoundFileBytes(builder.biff8() ? "Workbook" : "Book", builder.stream()).bytes);
}

// A workbook whose stream is too large for the mini stream: its sectors are in the FAT.
zz::test::CompoundLayout LargeWorkbook()
{
    // A NUMBER record takes 18 bytes with its header, so 600 of them make 10800 bytes, well above
    // the 4096 bytes below which a compound file uses the mini stream.
    XlsBuilder builder;
    for (unsigned row = 0; row < 600; ++row)
        builder.number(row, 0, row + 0.5);
    return zz::test::CompoundFileBytes("Workbook", builder.stream());
}

// A workbook stream of about 7.5 MB: more than the 109 FAT sectors the header lists.
zz::test::CompoundLayout HugeWorkbook()
{
    // A FAT sector of 512 bytes describes 128 sectors, so 109 of them cover 109 * 128 * 512 =
    // 7143424 bytes. The 420000 records of 18 bytes come to 7560000, and the rest needs a DIFAT
    // sector.
    XlsBuilder builder;
    // A sheet of this format ends after 65536 rows, so the numbers go on in the next column. The
    // last one, 419999 = 6 * 65536 + 26783, lands in column 6, row 26783.
    for (unsigned i = 0; i < 420000; ++i)
        builder.number(i % 65536, i / 65536, double(i));
    return zz::test::CompoundFileBytes("Workbook", builder.stream());
}

// Overwrites four bytes in little-endian order and leaves the length as it is, so positions worked
// out beforehand stay valid.
void Patch32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    bytes.replace(at, 4, Le32(value));
}

} // namespace

class TestXlsCellSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void formsOfOneList_data();
    void formsOfOneList();
    void cellRecords_data();
    void cellRecords();
    void damagedFiles_data();
    void damagedFiles();
    void thirdPartyFiles();

private:
    QTemporaryDir m_dir;
};

void TestXlsCellSource::formsOfOneList_data()
{
    QTest::addColumn<QString>("xls");
    QTest::addColumn<QString>("xlsx");
    // These entries replace the texts of the .xlsx before the comparison, so a known loss is still
    // checked for its exact value.
    QTest::addColumn<Cells>("differences"); // where the .xls holds less than its .xlsx form
    const QString list = DataDir + u"zellarten.xlsx"_s;
    // LibreOffice stores no result of a formula with a text result in an .xls, only 0.
    QTest::newRow("LibreOffice, BIFF8")
        << DataDir + u"zellarten-libreoffice.xls"_s << list << Cells{{u"A4"_s, u"0"_s}};
    QTest::newRow("gnumeric, BIFF8") << DataDir + u"zellarten-gnumeric.xls"_s << list << Cells{};
    QTest::newRow("gnumeric, BIFF5 as Excel 95 writes it")
        << DataDir + u"zellarten-gnumeric-biff5.xls"_s << list << Cells{};
    // These files may be absent; the row is then simply not added and the rest of the test runs as
    // usual.
    if (QFileInfo::exists(QStringLiteral(ZZ_THIRD_PARTY_FIXTURES "/calamine/any_sheets.xls"))) {
        QTest::newRow("Excel, the visible sheet of four")
            << QStringLiteral(ZZ_THIRD_PARTY_FIXTURES "/calamine/any_sheets.xls")
            << QStringLiteral(ZZ_THIRD_PARTY_FIXTURES "/calamine/any_sheets.xlsx") << Cells{};
    }
}

// Takes the cells of the .xlsx form as the expectation, corrects the known differences, and then
// compares in both directions: each expected cell has to be there with its text, and there may be
// no others.
void TestXlsCellSource::formsOfOneList()
{
    QFETCH(QString, xls);
    QFETCH(QString, xlsx);
    QFETCH(Cells, differences);
    const zz::test::DecimalSeparatorGuard guard(u',');
    Cells expected = ReadAll<zz::XlsxCellSource>(xlsx);
    // Guards against a comparison that holds only because the .xlsx gave nothing or next to
    // nothing.
    QVERIFY(expected.size() > 5);
    for (const auto& [reference, text] : differences)
        expected[reference] = text;
    const Cells read = ReadAll<zz::XlsCellSource>(xls);
    for (const auto& [reference, text] : expected) {
        // A cell that is absent becomes the text "(missing)", and the reference stands in front of
        // both sides, so a failure names the cell.
        const auto found = read.find(reference);
        QCOMPARE(reference + u": "_s + (found == read.end() ? u"(missing)"_s : found->second),
                 reference + u": "_s + text);
    }
    // All expected cells were found above, so equal sizes mean that the .xls has no additional
    // ones.
    QCOMPARE(read.size(), expected.size());
}

void TestXlsCellSource::cellRecords_data()
{
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    const QString date = QDate(2023, 3, 15).toString(zz::ShortDateFormatLongYear());
    // The workbook is put together at the moment of the call, from the records the builder has so
    // far. Add all records first; after that one builder can serve several rows that look at
    // different cells.
    const auto add = [](const char* name, const XlsBuilder& builder, int column, int row,
                        const QString& text) {
        QTest::newRow(name) << Xls(builder) << column << row << text;
    };
    {
        XlsBuilder b;
        b.text(0, 1, u"Größe 5 €"); // the euro sign makes it a UTF-16 string
        add("shared string in UTF-16", b, 1, 0, u"Größe 5 €"_s);
    }
    {
        XlsBuilder b;
        b.text(0, 0, u"Maß");
        add("shared string in Latin-1 bytes", b, 0, 0, u"Maß"_s);
    }
    {
        XlsBuilder b;
        // The builder takes the row first and then the column, while add() takes the column first:
        // Cell(2, 0, 0) is read back as column 0, row 2, that is A3.
        b.sheetRecord(0x0204, XlsBuilder::Cell(2, 0, 0) + zz::test::Biff8String(u"Kugelhahn"));
        add("LABEL record of BIFF8", b, 0, 2, u"Kugelhahn"_s);
    }
    {
        XlsBuilder b;
        // The two lowest bits of an RK value are flags and the other 30 hold the number. Flag 2
        // marks a whole number, so (42 << 2) | 2 is 42.
        b.rk(0, 0, (42u << 2) | 2);
        add("RK whole number", b, 0, 0, u"42"_s);
    }
    {
        XlsBuilder b;
        // Flag 1 on top of flag 2 means hundredths: -1234 / 100 = -12.34. The sign has to survive
        // when the reader shifts the flags away.
        b.rk(0, 0, (std::uint32_t(-1234) << 2) | 3);
        add("RK negative hundredths", b, 0, 0, u"-12,34"_s);
    }
    {
        XlsBuilder b;
        // With both flags clear, the value is the upper part of a double whose remaining bits are
        // zero.
        b.rk(0, 0, 0x3FF80000u); // the upper half of 1.5
        add("RK double", b, 0, 0, u"1,5"_s);
    }
    {
        XlsBuilder b;
        // Row 4, first column 1, then pairs of cell format and RK value, and last the final column
        // 3. The third pair belongs to column 1 + 2 = 3, and its format 1 turns 45000 into a date.
        b.sheetRecord(0x00BD, Le16(4) + Le16(1) + Le16(0) + Le32((7u << 2) | 2) + Le16(0) +
                                  Le32((8u << 2) | 2) + Le16(1) + Le32((45000u << 2) | 2) + Le16(3));
        add("MULRK: the third of three cells, with a date format", b, 3, 4, date);
    }
    {
        XlsBuilder b;
        // The sum is 0.30000000000000004 as a double; fifteen significant digits leave 0.3.
        b.number(0, 0, 0.1 + 0.2);
        add("NUMBER of 17 digits shown with 15", b, 0, 0, u"0,3"_s);
    }
    {
        XlsBuilder b;
        b.number(0, 0, 123456789012345678.0);
        add("NUMBER of large magnitude", b, 0, 0, u"1,23456789012346E17"_s);
    }
    {
        XlsBuilder b;
        b.number(0, 0, 1.1e-10);
        add("NUMBER with a small exponent", b, 0, 0, u"1,1E-10"_s);
    }
    {
        XlsBuilder b;
        // Day 45000 is 15 March 2023, and the fraction .75 is three quarters of a day, 18:00.
        b.number(0, 0, 45000.75, 2);
        add("date and time by the built-in format 22", b, 0, 0, date + u" 18:00:00"_s);
    }
    {
        XlsBuilder b;
        // The cell only names an entry in the list of cell formats, and that entry names the
        // number 164. The reader has to follow both steps to this pattern before it can tell that
        // 45000 is a date.
        b.format(164, u"DD.MM.YYYY");
        b.number(0, 0, 45000, unsigned(b.addXf(164)));
        add("date by the workbook's own format", b, 0, 0, date);
    }
    {
        XlsBuilder b;
        // The word in quotes begins with S, which outside quotes would stand for seconds. Quoted
        // text must not make a date of the number.
        b.format(165, u"0.00\" Stück\"");
        b.number(0, 0, 12.5, unsigned(b.addXf(165)));
        add("own number format without date letters stays a number", b, 0, 0, u"12,5"_s);
    }
    {
        XlsBuilder b;
        // The record 0x0022 with the value 1 moves day zero to 1 January 1904, so the number 0 in
        // a date format shows that day.
        b.globalRecord(0x0022, Le16(1));
        b.number(0, 0, 0, 1);
        add("1904 date system", b, 0, 0, QDate(1904, 1, 1).toString(zz::ShortDateFormatLongYear()));
    }
    {
        XlsBuilder b;
        // The first byte is the value and the second tells whether it is an error code. The
        // strings are given their length because a zero byte would otherwise end them.
        b.sheetRecord(0x0205, XlsBuilder::Cell(0, 0, 0) + std::string("\1\0", 2));
        b.sheetRecord(0x0205, XlsBuilder::Cell(0, 1, 0) + std::string("\0\0", 2));
        b.sheetRecord(0x0205, XlsBuilder::Cell(0, 2, 0) + std::string("\x07\1", 2));
        add("BOOLERR true", b, 0, 0, u"True"_s);
        add("BOOLERR false", b, 1, 0, u"False"_s);
        add("BOOLERR error value is empty", b, 2, 0, QString());
    }
    {
        XlsBuilder b;
        b.formula(0, 0, zz::test::Le64Double(2));
        b.formula(1, 0, XlsBuilder::FormulaText());
        // The text of a formula follows in a STRING record, but not always directly: the reader
        // has to go on waiting for it across this one.
        b.sheetRecord(0x04BC, std::string(16, '\0')); // a shared formula between
        b.sheetRecord(0x0207, zz::test::Biff8String(u"Kugel"));
        b.formula(2, 0, XlsBuilder::FormulaBool(true));
        b.formula(3, 0, XlsBuilder::FormulaError());
        // A number follows instead of the STRING record. The wait has to end there and leave the
        // formula's cell empty.
        b.formula(4, 0, XlsBuilder::FormulaText()); // its STRING record is missing
        b.number(4, 1, 5);
        add("formula with its number", b, 0, 0, u"2"_s);
        add("formula with its text in the STRING after a shared formula", b, 0, 1, u"Kugel"_s);
        add("formula with its boolean", b, 0, 2, u"True"_s);
        add("formula with its error is empty", b, 0, 3, QString());
        add("formula whose text is missing is empty", b, 0, 4, QString());
    }
    {
        XlsBuilder b;
        b.sheetRecord(0x0201, XlsBuilder::Cell(0, 0, 0));
        // MULBLANK names row 0, the first column 1, a format for each cell, and the last column 2.
        b.sheetRecord(0x00BE, Le16(0) + Le16(1) + Le16(0) + Le16(0) + Le16(2));
        add("BLANK and MULBLANK are empty", b, 1, 0, QString());
    }
    {
        XlsBuilder b;
        b.number(0, 0, 1);
        b.number(0, 0, 2);
        add("a cell written twice: the later record holds", b, 0, 0, u"2"_s);
    }
    {
        // The second string announces six characters. Three are in the first record, one byte
        // each; the CONTINUE begins with a new flag byte, here 1 for two-byte characters, and
        // brings the other three. A reader that took the flag for text or kept the old width would
        // garble "Größe€".
        XlsBuilder b;
        // The characters of the second string go on in a CONTINUE, from Latin-1 to UTF-16.
        const std::string sst =
            BiffRecordBytes(0x00FC, Le32(2) + Le32(2) + zz::test::Biff8String(u"eins") + Le16(6) +
                                        std::string(1, '\0') + "Gr\xF6") +
            BiffRecordBytes(0x003C, std::string(1, '\1') + Le16(u'\u00DF') + Le16(u'e') + Le16(u'\u20AC'));
        b.sharedStringRecords(sst);
        // Index 1 picks the second string, which is the split one.
        b.sheetRecord(0x00FD, XlsBuilder::Cell(0, 0, 0) + Le32(1));
        add("shared string split by a CONTINUE, then wide", b, 0, 0, u"Größe€"_s);
    }
    {
        XlsBuilder b;
        // Opens a nested block inside the sheet, and the record 0x000A below closes it. The reader
        // has to keep track of the nesting: otherwise 99 would land in A1, or that end would be
        // taken for the end of the sheet and the 7 in B1 would be lost.
        b.sheetRecord(0x0809, Le16(0x0600) + Le16(0x0020) + std::string(12, '\0'));
        b.number(0, 0, 99);
        b.sheetRecord(0x000A, {});
        b.number(0, 1, 7);
        add("an embedded chart's records are not the sheet's", b, 0, 0, QString());
        add("the sheet goes on after the chart", b, 1, 0, u"7"_s);
    }
    {
        const zz::test::CompoundLayout huge = HugeWorkbook();
        // 0xFFFFFFFE marks the end of a chain, so this value would mean that the file has no DIFAT
        // sector and the case would not test what its name says.
        QVERIFY(huge.firstDifatSector != 0xFFFFFFFE);
        QTest::newRow("a stream past 109 FAT sectors, found through the DIFAT")
            << Bytes(huge.bytes) << 6 << 26783 << u"419999"_s; // the last cell
    }
    {
        XlsBuilder b(false);
        b.text(0, 0, u"Gr\u00F6\u00DFe");
        b.number(1, 0, 12.5);
        add("BIFF5: text in code page 1252", b, 0, 0, u"Größe"_s);
        add("BIFF5: number", b, 0, 1, u"12,5"_s);
    }
    {
        XlsBuilder b(false);
        // The record 0x0042 names the code page for the byte strings. In 850 the bytes 94 and E1
        // are ö and ß, which they are not in 1252.
        b.globalRecord(0x0042, Le16(850));
        // The literal is split before the e because a hexadecimal escape takes in every hex digit
        // that follows it.
        b.sheetRecord(0x0204, XlsBuilder::Cell(0, 0, 0) + zz::test::Biff5String("Gr\x94\xE1"
                                                                                "e"));
        add("BIFF5: text in code page 850", b, 0, 0, u"Größe"_s);
    }
    {
        XlsBuilder b(false);
        b.globalRecord(0x0042, Le16(1250));
        // In code page 1250 these bytes are Ł, ó, d and ź. The d is written as an escape too,
        // since as a letter it would become part of the escape before it.
        b.sheetRecord(0x0204, XlsBuilder::Cell(0, 0, 0) + zz::test::Biff5String("\xA3\xF3\x64\x9F"));
        add("BIFF5: text in code page 1250", b, 0, 0, u"Łódź"_s);
    }
    {
        XlsBuilder b(false);
        b.globalRecord(0x0042, Le16(1361)); // Johab, which the reader does not know
        b.sheetRecord(0x0204, XlsBuilder::Cell(0, 0, 0) + zz::test::Biff5String("Gr\xF6\xDF"
                                                                                "e"));
        add("BIFF5: an unknown code page is read as Windows-1252", b, 0, 0, u"Größe"_s);
    }
}

// Reads the one cell through both access functions, then once more after close(), where the source
// has to give an empty text and neither the old one nor an error.
void TestXlsCellSource::cellRecords()
{
    QFETCH(QByteArray, workbook);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, expected);
    const zz::test::DecimalSeparatorGuard guard(u',');
    const QString path = m_dir.filePath(u"zellen.xls"_s);
    zz::test::WriteFile(path, workbook);
    zz::XlsCellSource cells;
    cells.open(path);
    QCOMPARE(cells.sheetName(), u"Tabelle1"_s);
    QCOMPARE(cells.readCell(column, row), expected);
    QCOMPARE(cells.readCellView(column, row), expected);
    cells.close();
    QCOMPARE(cells.readCell(column, row), QString());
}

// The files are made by changing single fields of sound workbooks, so that each one fails for the
// reason in its row. The cause is a part of the message, and the last column tells which type of
// exception is expected.
void TestXlsCellSource::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("unsupported"); // another program may still read it
    {
        const std::string whole = LargeWorkbook().bytes;
        QTest::newRow("truncated") << Bytes(whole.substr(0, whole.size() * 3 / 5)) << u"abgeschnitten"_s
                                   << false;
    }
    {
        zz::test::CompoundLayout layout = LargeWorkbook();
        // The entry of the stream's first sector now names 0x00FFFFF0 as the next one, which is
        // the 16777200 in the message and far beyond the end of the file.
        Patch32(layout.bytes, layout.fatEntry(layout.streamStart), 0x00FFFFF0);
        QTest::newRow("sector chain leading out of the file")
            << Bytes(layout.bytes) << u"Sektor 16777200 gibt es nicht"_s << false;
    }
    {
        zz::test::CompoundLayout layout = LargeWorkbook();
        // The fourth sector of the stream leads back to the second, so following the chain without
        // a check would never end.
        Patch32(layout.bytes, layout.fatEntry(layout.streamStart + 3), layout.streamStart + 1);
        QTest::newRow("loop in a FAT chain") << Bytes(layout.bytes) << u"läuft im Kreis"_s << false;
    }
    {
        zz::test::CompoundLayout layout = LargeWorkbook();
        Patch32(layout.bytes, 0x2C, 5000); // more FAT sectors than the file has
        QTest::newRow("header naming too many FAT sectors")
            << Bytes(layout.bytes) << u"mehr Sektortabellen, als sie Sektoren hat"_s << false;
    }
    {
        zz::test::CompoundLayout layout = HugeWorkbook();
        // A DIFAT sector lists 127 FAT sectors and uses its last four bytes for the number of the
        // next one. Raising the count by 127 therefore makes the reader ask for another DIFAT
        // sector.
        const std::uint32_t fatSectors = zz::test::BiffU32Of(layout.bytes, 0x2C);
        Patch32(layout.bytes, 0x2C, fatSectors + 127); // one DIFAT sector more is needed ...
        // The header fills the first 512 bytes, so sector n begins at (n + 1) * 512. The link to
        // the next sector is at 4 * 127 = 508 within it and now points to the sector itself.
        Patch32(layout.bytes, (layout.firstDifatSector + 1) * 512 + 4 * 127,
                layout.firstDifatSector); // ... itself
        QTest::newRow("loop in the DIFAT chain") << Bytes(layout.bytes) << u"läuft im Kreis"_s << false;
    }
    {
        XlsBuilder b;
        b.sharedStringRecords(BiffRecordBytes(0x00FC, Le32(5) + Le32(5) + zz::test::Biff8String(u"eins") +
                                                          zz::test::Biff8String(u"zwei")));
        QTest::newRow("SST count larger than its strings")
            << Xls(b) << u"nennt 5 Texte, enthält aber nur 2"_s << false;
    }
    {
        XlsBuilder b;
        // Row 2 and column 1, counted from zero, are the B3 of the message. The workbook has no
        // shared text with the index 7.
        b.sheetRecord(0x00FD, XlsBuilder::Cell(2, 1, 0) + Le32(7));
        QTest::newRow("shared string index out of range")
            << Xls(b) << u"Die Zelle B3 nennt den gemeinsamen Text 7"_s << false;
    }
    {
        // After a sound opening record comes a header that promises 0x2000 = 8192 bytes, while
        // only two follow.
        const std::string stream =
            BiffRecordBytes(0x0809, Le16(0x0600) + Le16(0x0005) + std::string(12, '\0')) + Le16(0x0042) +
            Le16(0x2000) + "\xE4\x04";
        QTest::newRow("record longer than its stream")
            << Bytes(zz::test::CompoundFileBytes("Workbook", stream).bytes) << u"länger als ihr Datenstrom"_s
            << false;
    }
    {
        XlsBuilder b;
        // A NUMBER record carries a double of eight bytes after the cell's position and format;
        // this one has two.
        b.sheetRecord(0x0203, XlsBuilder::Cell(0, 0, 0) + "\1\2");
        QTest::newRow("cell record too short") << Xls(b) << u"ist zu kurz"_s << false;
    }
    {
        XlsBuilder b;
        b.globalRecord(0x002F, Le16(1) + std::string(52, '\0'));
        QTest::newRow("encrypted (FILEPASS)")
            << Xls(b) << u"mit einem Kennwort geschützt (verschlüsselt)"_s << false;
    }
    {
        XlsBuilder b;
        QTest::newRow("compound file without a workbook stream")
            << Bytes(zz::test::CompoundFileBytes("WordDocument", b.stream()).bytes)
            << u"kein Datenstrom Workbook oder Book"_s << false;
    }
    QTest::newRow("empty file") << QByteArray("") << u"Die Datei ist leer"_s << false;
    QTest::newRow("a web page saved as .xls")
        << QByteArray("<html><body><table><tr><td>1</td></tr></table></body></html>")
        << u"kein Verbunddokument"_s << true;
    QTest::newRow("Excel 4 worksheet")
        << Bytes(zz::test::CompoundFileBytes("Book", BiffRecordBytes(0x0409, Le16(0) + Le16(0x10)) +
                                                         BiffRecordBytes(0x000A, {}))
                     .bytes)
        << u"Excel 2 bis 4"_s << true;
}

// The file has to be refused by open(), with the right type of exception, its name and the cause.
// After that the test checks what Takes() says about the same file, and that the source is left
// empty.
void TestXlsCellSource::damagedFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, cause);
    QFETCH(bool, unsupported);
    const QString path = m_dir.filePath(u"Preisliste.xls"_s);
    zz::test::WriteFile(path, file);
    zz::XlsCellSource cells;
    try {
        cells.open(path);
        QFAIL("the damaged file was opened");
    } catch (const zz::XlsUnsupported& e) {
        // Arriving here is only right for files marked as unsupported; the handler below checks
        // the opposite, so a wrong type fails in either direction.
        QVERIFY2(unsupported, qPrintable(e.message()));
        QVERIFY2(e.message().contains(u"Preisliste.xls kann nicht gelesen werden: "_s),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(cause), qPrintable(e.message()));
    } catch (const zz::Error& e) {
        QVERIFY2(!unsupported, qPrintable(e.message()));
        QVERIFY2(e.message().contains(u"Preisliste.xls kann nicht gelesen werden: "_s),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(cause), qPrintable(e.message()));
    }
    // What the run's choice of reader makes of it: only a file that is no compound file goes to
    // the spreadsheet application.
    QCOMPARE(zz::XlsCellSource::Takes(path),
             !cause.contains(u"Verbunddokument"_s) || cause.contains(u"Datenstrom"_s));
    // After a failed open() the source behaves as an empty one.
    QCOMPARE(cells.readCell(0, 0), QString());
}

void TestXlsCellSource::thirdPartyFiles()
{
    const QString folder = QStringLiteral(ZZ_THIRD_PARTY_FIXTURES);
    // Ends the test as skipped, not failed, where these files are not installed.
    if (!QFileInfo::exists(folder + u"/xlrd/Formate.xls"_s))
        QSKIP("the third-party fixtures are not there");
    const zz::test::DecimalSeparatorGuard guard(u',');
    zz::XlsCellSource cells;
    cells.open(folder + u"/xlrd/Formate.xls"_s);
    QCOMPARE(cells.sheetName(), u"Blätt1"_s);
    QCOMPARE(cells.readCell(0, 1), u"Äcker"_s);
    QCOMPARE(cells.readCell(1, 1), QDate(2005, 2, 23).toString(zz::ShortDateFormatLongYear()));
    // A text message saved as .xls: no workbook of ours; the spreadsheet application may try.
    const QString text = folder + u"/calamine/too_small.xls"_s;
    QVERIFY(!zz::XlsCellSource::Takes(text));
    // The source still has the first workbook open here, so this also covers a refused open() on a
    // source in use.
    QVERIFY_THROWS_EXCEPTION(zz::XlsUnsupported, cells.open(text));
}

QTEST_GUILESS_MAIN(TestXlsCellSource)
#include "TestXlsCellSource.moc"
