// The third-party workbooks: every one is read (its active sheet) or refused with a clear error.

#include "import/xlsx/XlsxCellSource.h"
#include "import/xlsx/XlsxCellText.h"
#include "support/Numbers.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "XlsxTestSupport.h"

#include <map>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using zz::test::FixturePath;

// Every non-empty cell of the sheet the source reads, by reference.
std::map<QString, QString> ReadAll(const QString& path)
{
    zz::XlsxCellSource source;
    source.open(path);
    std::map<QString, QString> cells;
    source.forEachCell(
        [&](int column, int row, const QString& text) { cells[zz::CellReference(column, row)] = text; });
    return cells;
}

QString DateText(const QDate& date, const QTime& time = QTime(0, 0))
{
    QString text = date.toString(zz::ShortDateFormatLongYear());
    if (time != QTime(0, 0))
        text += u' ' + time.toString(u"HH:mm:ss"_s);
    return text;
}

// "2016-10-20T00:00:00", "2021-01-01" or "10:10:10" as the reader writes dates; empty when the
// text is no ISO date.
QString IsoAsDateText(const QString& iso)
{
    static const QRegularExpression pattern(
        u"^\\d{4}-\\d{2}-\\d{2}(T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?)?$|^\\d{2}:\\d{2}:\\d{2}$"_s);
    if (!pattern.match(iso).hasMatch())
        return {};
    if (iso.contains(u'T')) {
        const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        return DateText(dt.date(), dt.time());
    }
    if (iso.contains(u'-'))
        return DateText(QDate::fromString(iso, Qt::ISODate));
    return DateText(QDate(1899, 12, 30), QTime::fromString(iso, Qt::ISODate));
}

const QStringList ErrorValues{u"#DIV/0!"_s, u"#NAME?"_s, u"#VALUE!"_s, u"#NULL!"_s,
                              u"#REF!"_s,   u"#NUM!"_s,  u"#N/A"_s};

} // namespace

class TestXlsxFixtures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ZZ_REQUIRE_THIRD_PARTY_FIXTURES(); }
    void matchesReference_data();
    void matchesReference();
    void chosenCells_data();
    void chosenCells();
    void refused_data();
    void refused();
};

void TestXlsxFixtures::matchesReference_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("reference");
    const QString referenceDir = FixturePath(u"reference/"_s);
    const QStringList files{
        u"ClosedXML/MergedCellsBorder/inputfile.xlsx"_s,
        u"ClosedXML/let_it_go_in_emoji-outputfile.xlsx"_s,
        u"calamine/any_sheets.xlsx"_s,
        u"calamine/date_iso.xlsx"_s,
        u"calamine/errors.xlsx"_s,
        u"calamine/issue_261.xlsx"_s,
        u"calamine/issues.xlsx"_s,
        u"calamine/rph.xlsx"_s,
        u"calamine/temperature-in-middle.xlsx"_s,
        u"excelize/OverflowNumericCell.xlsx"_s,
        u"exceljs/google-sheets.xlsx"_s,
        u"libxlsxwriter/rich_string01.xlsx"_s,
        u"poi/59021.xlsx"_s,
        u"poi/59746_NoRowNums.xlsx"_s,
        u"poi/61495-test.xlsm"_s,
        u"poi/GeneralFormatTests.xlsx"_s,
        u"poi/InlineString.xlsx"_s,
        u"poi/noSharedStringTable.xlsx"_s,
        u"tealeg-xlsx/empty_rows.xlsx"_s,
        u"tealeg-xlsx/macNumbersTest.xlsx"_s,
        u"tealeg-xlsx/testcelltypes.xlsx"_s,
        u"tealeg-xlsx/testrels.xlsx"_s,
    };
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << FixturePath(file) << referenceDir + file + u".json"_s;
    // Strict namespaces: the reference was made through a conversion to transitional form.
    QTest::newRow("poi/SimpleStrict.xlsx (strict)")
        << FixturePath(u"poi/SimpleStrict.xlsx"_s)
        << referenceDir + u"poi/SimpleStrict.xlsx.via-libreoffice.json"_s;
}

// Every cell of the active sheet agrees with the other reader's dump, both ways; dates may also
// be text that looks like a date, error values read as empty.
void TestXlsxFixtures::matchesReference()
{
    QFETCH(QString, workbook);
    QFETCH(QString, reference);
    const zz::test::DecimalSeparatorGuard guard(u',');

    QVERIFY2(QFile::exists(reference), qPrintable(reference));
    const QJsonArray sheets =
        QJsonDocument::fromJson(zz::test::ReadFile(reference)).object().value(u"sheets"_s).toArray();
    QJsonObject expected;
    for (const QJsonValue& sheet : sheets) {
        if (sheet.toObject().value(u"active"_s).toBool())
            expected = sheet.toObject().value(u"cells"_s).toObject();
    }

    std::map<QString, QString> actual = ReadAll(workbook);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QString ref = it.key();
        const QJsonValue value = it.value();
        const QString got = actual.count(ref) ? actual[ref] : QString();
        actual.erase(ref);
        if (value.isBool()) {
            QCOMPARE(got, value.toBool() ? u"True"_s : u"False"_s);
        } else if (value.isDouble()) {
            QCOMPARE(got, zz::FormatGeneral(static_cast<long double>(value.toDouble())));
        } else if (ErrorValues.contains(value.toString())) {
            QVERIFY2(got.isEmpty(), qPrintable(ref + u": "_s + got));
        } else if (value.toString().startsWith(u'P') && value.toString().contains(u"DT"_s)) {
            QVERIFY2(!got.isEmpty(), qPrintable(ref)); // a duration; its text is checked in chosenCells
        } else {
            const QString text = value.toString();
            const QString asDate = IsoAsDateText(text);
            if (got != text && (asDate.isEmpty() || got != asDate))
                QFAIL(qPrintable(u"%1: expected \"%2\", got \"%3\""_s.arg(ref, text, got)));
        }
    }
    // Nothing but the cells of the dump.
    QVERIFY2(actual.empty(), qPrintable(actual.empty() ? QString() : actual.begin()->first + u" is extra"_s));
}

void TestXlsxFixtures::chosenCells_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const QString& file, const QString& cell, const QString& text) {
        QTest::newRow(name) << FixturePath(file) << cell << text;
    };
    row("shared string, active tab not first", u"calamine/issues.xlsx"_s, u"A2"_s, u"0"_s);
    row("sheet before the active one is not read", u"calamine/issues.xlsx"_s, u"A3"_s, QString());
    row("date with date format", u"calamine/date.xlsx"_s, u"A1"_s, DateText(QDate(2021, 1, 1)));
    row("ISO date and time", u"calamine/date_iso.xlsx"_s, u"A2"_s,
        DateText(QDate(2021, 1, 1), QTime(10, 10, 10)));
    row("duration [hh]:mm:ss", u"calamine/date.xlsx"_s, u"A3"_s,
        DateText(QDate(1900, 1, 10), QTime(15, 10, 10)));
    row("ISO date cell", u"calamine/date_iso.xlsx"_s, u"A1"_s, DateText(QDate(2021, 1, 1)));
    row("ISO time-only cell", u"calamine/date_iso.xlsx"_s, u"A3"_s,
        DateText(QDate(1899, 12, 30), QTime(10, 10, 10)));
    row("_x000D_ escape before LF", u"calamine/has_x000D_inline.xlsx"_s, u"A1"_s, u"ABC\r\nDEF"_s);
    row("phonetic runs dropped", u"calamine/rph.xlsx"_s, u"A1"_s, u"課きく　毛こ"_s);
    row("cells without r", u"calamine/issue_261.xlsx"_s, u"G7"_s, u"901"_s);
    row("13-digit number", u"excelize/OverflowNumericCell.xlsx"_s, u"A1"_s, u"8595602512225"_s);
    row("decimal comma", u"calamine/temperature-in-middle.xlsx"_s, u"C5"_s, u"22,2222"_s);
    row("binary noise rounded to 15 digits", u"poi/61495-test.xlsm"_s, u"A1"_s, u"67,1"_s);
    row("rich-text runs joined", u"libxlsxwriter/rich_string01.xlsx"_s, u"A3"_s, u"abcdefg"_s);
    row("_x0001_ escape", u"libxlsxwriter/shared_strings01.xlsx"_s, u"A2"_s, QString(QChar(1)));
    row("_x0000_ escape", u"libxlsxwriter/shared_strings01.xlsx"_s, u"A1"_s, QString(QChar(0)));
    row("entities", u"libxlsxwriter/shared_strings01.xlsx"_s, u"A39"_s, u"&"_s);
    row("1904 date system", u"tealeg-xlsx/testcelltypes.xlsx"_s, u"A5"_s, DateText(QDate(2015, 1, 1)));
    row("boolean", u"tealeg-xlsx/testcelltypes.xlsx"_s, u"A6"_s, u"True"_s);
    row("formula with cached number", u"tealeg-xlsx/testcelltypes.xlsx"_s, u"A7"_s, u"30"_s);
    row("error value is empty", u"tealeg-xlsx/testcelltypes.xlsx"_s, u"A8"_s, QString());
    row("sheet part not sheet1.xml", u"tealeg-xlsx/testrels.xlsx"_s, u"A1"_s, u"I am Bob"_s);
    row("sheet named with character references", u"tealeg-xlsx/macNumbersTest.xlsx"_s, u"A1"_s, u"编号"_s);
    row("strict namespaces", u"poi/SimpleStrict.xlsx"_s, u"A1"_s, u"This is sheet 2"_s);
    row("strict ISO date", u"poi/SimpleStrict.xlsx"_s, u"A4"_s, DateText(QDate(1990, 1, 1)));
    row("emoji as character reference", u"poi/InlineString.xlsx"_s, u"A1"_s, u"😜more text"_s);
    row("euro sign and leading space kept", u"ClosedXML/MergedCellsBorder/inputfile.xlsx"_s, u"F2"_s,
        u"Einzelpreis / €"_s);
    row("x: prefixes, boolean", u"poi/59746_NoRowNums.xlsx"_s, u"A2"_s, u"True"_s);
}

void TestXlsxFixtures::chosenCells()
{
    QFETCH(QString, workbook);
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    const zz::test::DecimalSeparatorGuard guard(u',');
    const auto cells = ReadAll(workbook);
    const auto it = cells.find(cell);
    QCOMPARE(it == cells.end() ? QString() : it->second, expected);

    // Reading the one cell straight away gives the same text.
    zz::XlsxCellSource source;
    source.open(workbook);
    const QRegularExpressionMatch m = QRegularExpression(u"^([A-Z]+)(\\d+)$"_s).match(cell);
    int column = 0;
    for (const QChar c : m.captured(1))
        column = column * 26 + (c.unicode() - u'A' + 1);
    QCOMPARE(source.readCell(column - 1, m.captured(2).toInt() - 1), expected);
}

void TestXlsxFixtures::refused_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("cause");
    QTest::newRow("encrypted") << FixturePath(u"calamine/pass_protected.xlsx"_s) << u"Kennwort"_s;
    QTest::newRow("truncated zip")
        << FixturePath(u"poi/clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx"_s)
        << u"ZIP-Archiv ist beschädigt"_s;
    QTest::newRow("text before the root element")
        << FixturePath(u"exceljs/invalid-xml.xlsx"_s) << u"sheet1.xml ist kein gültiges XML"_s;
    QTest::newRow("no workbook part")
        << FixturePath(u"exceljs/missing-bits.xlsx"_s) << u"xl/workbook.xml fehlt"_s;
    QTest::newRow("old binary format") << FixturePath(u"calamine/any_sheets.xls"_s) << u".xls"_s;
    QTest::newRow("text file") << FixturePath(u"calamine/too_small.xls"_s) << u"kein ZIP-Archiv"_s;
    QTest::newRow("missing file") << FixturePath(u"calamine/nothing-here.xlsx"_s) << u"nicht vorhanden"_s;
}

void TestXlsxFixtures::refused()
{
    QFETCH(QString, workbook);
    QFETCH(QString, cause);
    zz::XlsxCellSource source;
    try {
        source.open(workbook);
        QFAIL("the workbook was opened");
    } catch (const zz::Error& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(workbook)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(cause), qPrintable(e.message()));
    }
    QCOMPARE(source.readCell(0, 0), QString());
    source.close();
}

QTEST_GUILESS_MAIN(TestXlsxFixtures)
#include "TestXlsxFixtures.moc"
