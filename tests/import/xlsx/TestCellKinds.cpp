// The kinds of cells a worksheet holds (numbers, dates, booleans, errors, shared and inline
// strings, formulas) and where cells land, read through every cell source: the streaming reader;
// LibreOffice, which converts the workbook to .xlsx and hands the result to the streaming reader;
// the .ods reader, over the workbook LibreOffice saved as .ods; and our .xls reader, given the
// workbook as LibreOffice saves it as .xls. All must give the same text; where they differ on
// purpose a row has one expected text per source.

#include "import/ods/OdsCellSource.h"
#include "import/xls/XlsCellSource.h"
#include "import/xlsx/AutomationCellSource.h"
#include "import/xlsx/XlsxCellSource.h"
#include "support/Locale.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "XlsxTestSupport.h"

#include <memory>
#include <optional>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using zz::test::WorkbookBuilder;

namespace {

const QString Streaming = u"streaming"_s;
const QString LibreOffice = u"LibreOffice"_s;
const QString Ods = u".ods"_s;
const QString Xls = u"xls"_s;

// The workbook saved as .xls by LibreOffice beside it; empty when that failed.
QString SaveAsXls(const QString& path)
{
    return zz::test::ConvertWithLibreOffice(path, Xls, QFileInfo(path).absolutePath());
}

// A package that LibreOffice recognises as well: it needs the content type of every part, where
// the streaming reader goes by the relationships alone. Style 1 is the built-in date format 14,
// style 2 the built-in date and time format 22.
WorkbookBuilder Package()
{
    WorkbookBuilder builder;
    builder.part(
        "[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
        R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
        R"(</Types>)");
    builder.part(
        "xl/_rels/workbook.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(</Relationships>)");
    builder.part(
        "xl/styles.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
        R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
        R"(<borders count="1"><border/></borders>)"
        R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
        R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
        R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
        R"(<xf numFmtId="22" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)"
        R"(</styleSheet>)");
    return builder;
}

std::unique_ptr<zz::CellSource> MakeSource(const QString& source)
{
    if (source == Ods)
        return std::make_unique<zz::OdsCellSource>();
    if (source == LibreOffice)
        return std::make_unique<zz::AutomationCellSource>();
    if (source == Xls)
        return std::make_unique<zz::XlsCellSource>();
    return std::make_unique<zz::XlsxCellSource>();
}

} // namespace

class TestCellKinds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cellTexts_data();
    void cellTexts();

private:
    QTemporaryDir m_dir;
};

void TestCellKinds::cellTexts_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    // One row per source; `libreOffice`, `ods` and `xls` only where that source gives another text on
    // purpose (`ods` and `xls` default to LibreOffice's text: LibreOffice wrote them).
    const auto add = [](const char* name, const char* rows, int column, int row, const QString& streaming,
                        const std::optional<QString>& libreOffice = std::nullopt,
                        const std::optional<QString>& ods = std::nullopt,
                        const std::optional<QString>& xls = std::nullopt) {
        QTest::addRow("%s: %s", qPrintable(Streaming), name)
            << Streaming << QString::fromUtf8(rows) << column << row << streaming;
        QTest::addRow("%s: %s", qPrintable(LibreOffice), name)
            << LibreOffice << QString::fromUtf8(rows) << column << row << libreOffice.value_or(streaming);
        QTest::addRow("%s: %s", qPrintable(Ods), name) << Ods << QString::fromUtf8(rows) << column << row
                                                       << ods.value_or(libreOffice.value_or(streaming));
        QTest::addRow("%s: %s", qPrintable(Xls), name) << Xls << QString::fromUtf8(rows) << column << row
                                                       << xls.value_or(libreOffice.value_or(streaming));
    };
    const QString date = QDate(2023, 3, 15).toString(zz::ShortDateFormatLongYear());

    // Kinds of cells.
    add("shared string", R"(<row r="1"><c r="B1" t="s"><v>1</v></c></row>)", 1, 0, u"eins"_s);
    add("price with decimal comma", R"(<row r="1"><c r="A1"><v>12.5</v></c></row>)", 0, 0, u"12,5"_s);
    add("negative, trailing zeros", R"(<row r="1"><c r="A1"><v>-0.50</v></c></row>)", 0, 0, u"-0,5"_s);
    add("17 digits rounded to 15", R"(<row r="1"><c r="A1"><v>0.30000000000000004</v></c></row>)", 0, 0,
        u"0,3"_s);
    add("small exponent", R"(<row r="1"><c r="A1"><v>1.1E-10</v></c></row>)", 0, 0, u"1,1E-10"_s);
    add("large magnitude", R"(<row r="1"><c r="A1"><v>123456789012345678</v></c></row>)", 0, 0,
        u"1,23456789012346E17"_s);
    add("date", R"(<row r="1"><c r="A1" s="1"><v>45000</v></c></row>)", 0, 0, date);
    add("date and time", R"(<row r="1"><c r="A1" s="2"><v>45000.75</v></c></row>)", 0, 0,
        date + u" 18:00:00"_s);
    add("boolean false", R"(<row r="1"><c r="A1" t="b"><v>0</v></c></row>)", 0, 0, u"False"_s);
    add("boolean true", R"(<row r="1"><c r="A1" t="b"><v>1</v></c></row>)", 0, 0, u"True"_s);
    add("error value", R"(<row r="1"><c r="A1" t="e"><v>#N/A</v></c></row>)", 0, 0, QString());
    add("formula with its number", R"(<row r="1"><c r="A1"><f>1+1</f><v>2</v></c></row>)", 0, 0, u"2"_s);
    add("formula with its text",
        R"(<row r="1"><c r="A1" t="str"><f>"Ku"&amp;"gel"</f><v>Kugel</v></c></row>)", 0, 0, u"Kugel"_s);
    add("formula with its error", R"(<row r="1"><c r="A1" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>)", 0, 0,
        QString());
    // The streaming reader takes what the workbook stored; LibreOffice calculates the formula.
    add("formula without cached value", R"(<row r="1"><c r="A1"><f>1+1</f></c></row>)", 0, 0, QString(),
        u"2"_s);
    // LibreOffice leaves the escape of a formula's text as it is when it reads the workbook, and
    // saves it so in the .ods and the .xls, which are read as they stand.
    add("escaped underscore escape", R"(<row r="1"><c r="A1" t="str"><v>_x005F_x0041_</v></c></row>)", 0, 0,
        u"_x0041_"_s, std::nullopt, u"_x005F_x0041_"_s, u"_x005F_x0041_"_s);
    add("entities and character references",
        R"(<row r="1"><c r="A1" t="str"><v>&lt;a&amp;b&gt; &#228;&#x20AC;</v></c></row>)", 0, 0,
        u"<a&b> ä€"_s);
    add("inline runs joined, phonetic run left out",
        R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>Kugel</t></r><r><rPr><b/></rPr><t xml:space="preserve">hahn </t></r><rPh sb="0" eb="1"><t>X</t></rPh></is></c></row>)",
        0, 0, u"Kugelhahn "_s);

    // Where cells land.
    add("cell without r follows the one before", R"(<row r="1"><c r="B1"><v>1</v></c><c><v>2</v></c></row>)",
        2, 0, u"2"_s);
    add("row without r follows the one before",
        R"(<row r="3"><c r="A3"><v>1</v></c></row><row><c><v>2</v></c></row>)", 0, 3, u"2"_s);
    add("row without r takes its number from its cells",
        R"(<row><c r="A1"><v>1</v></c></row><row><c r="A7"><v>7</v></c></row>)", 0, 6, u"7"_s);
    add("gap between rows is empty",
        R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="5"><c r="A5"><v>5</v></c></row>)", 0, 2, QString());
    add("cells of a row out of order", R"(<row r="1"><c r="C1"><v>3</v></c><c r="A1"><v>1</v></c></row>)", 0,
        0, u"1"_s);
    // An .xls holds 256 columns and 65,536 rows: LibreOffice leaves out what lies beyond.
    add("last column XFD", R"(<row r="1"><c r="XFD1"><v>9</v></c></row>)", 16383, 0, u"9"_s, std::nullopt,
        std::nullopt, QString());
    add("last row", R"(<row r="1048576"><c r="A1048576"><v>9</v></c></row>)", 0, 1048575, u"9"_s,
        std::nullopt, std::nullopt, QString());
    add("prefixed elements",
        R"(<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>ok</x:t></x:is></x:c></x:row>)", 0, 0, u"ok"_s);
}

void TestCellKinds::cellTexts()
{
    QFETCH(QString, source);
    QFETCH(QString, rows);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, expected);
    if (source != Streaming && zz::AutomationCellSource::program().isEmpty())
        QSKIP("LibreOffice (soffice) is not installed; the spreadsheet application source and the .xls "
              "it writes cannot be tested");
    const zz::test::DecimalSeparatorGuard guard(u',');
    WorkbookBuilder builder = Package();
    const std::string data = rows.toStdString();
    if (data.find("<x:") != std::string::npos) {
        builder.part(
            "xl/worksheets/sheet1.xml",
            R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)" +
                data + "</x:sheetData></x:worksheet>");
    } else {
        builder.sheetData(data);
    }
    QString path = m_dir.filePath(u"cells.xlsx"_s);
    builder.write(path);
    if (source == Ods) {
        QFile::remove(m_dir.filePath(u"cells.ods"_s));
        QString error;
        path = zz::test::ConvertWithLibreOffice(path, u"ods"_s, m_dir.path(), &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
    } else if (source == Xls) {
        QFile::remove(m_dir.filePath(u"cells.xls"_s));
        path = SaveAsXls(path);
        QVERIFY2(!path.isEmpty(), "LibreOffice did not save the workbook as .xls");
    }

    const std::unique_ptr<zz::CellSource> cells = MakeSource(source);
    cells->open(path);
    QCOMPARE(cells->readCell(column, row), expected);
    // Read again after the stream has moved on: the same text.
    cells->readCell(0, row + 10);
    QCOMPARE(cells->readCell(column, row), expected);
    cells->close();
}

QTEST_GUILESS_MAIN(TestCellKinds)
#include "TestCellKinds.moc"
