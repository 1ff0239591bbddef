// zurezere-cells, run as support staff run it.

#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "XlsxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

zz::test::ProcessRun Cells(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"de_DE.UTF-8"_s);
    QProcess process;
    zz::test::StartProcess(process, QStringLiteral(ZZ_CELLS_EXE), arguments, environment);
    zz::test::ProcessRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // The tool writes UTF-8 with LF line ends on every system, whatever the console's code page.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestCellsTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void printsCells_data();
    void printsCells();
    void failures_data();
    void failures();
    void listsOpenDocumentByDefault();
    void readsUnderPathsWithUmlauts_data();
    void readsUnderPathsWithUmlauts();
};

void TestCellsTool::printsCells_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("lines");
    QTest::newRow("active sheet, shared strings")
        << zz::test::FixturePath(u"tealeg-xlsx/testrels.xlsx"_s) << u"A1\tI am Bob\n"_s;
    QTest::newRow("CR and LF shown escaped")
        << zz::test::FixturePath(u"calamine/has_x000D_inline.xlsx"_s) << u"A1\tABC\\r\\nDEF\n"_s;
    QTest::newRow("empty cells left out")
        << zz::test::FixturePath(u"calamine/temperature-in-middle.xlsx"_s)
        << u"B4\tlabel\nC4\tvalue\nB5\tcelsius\nC5\t22.2222\nB6\tfahrenheit\nC6\t72\n"_s;
    // An .xls is read by our own reader by default, as in a conversion run: the visible sheet.
    QTest::newRow(".xls by our reader, hidden sheets passed over")
        << zz::test::FixturePath(u"calamine/any_sheets.xls"_s)
        << u"A1\t1\nB1\t2\nA2\t3\nB2\t4\nA3\t5\nB3\t6\n"
           u"A5\tThis workbook contains 4 sheets: Visible, Hidden, VeryHidden and Chart\n"_s;
}

void TestCellsTool::printsCells()
{
    ZZ_REQUIRE_THIRD_PARTY_FIXTURES();
    QFETCH(QString, workbook);
    QFETCH(QString, lines);
    const zz::test::ProcessRun run = Cells({workbook});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    // The decimal separator is the one of the locale the tool runs under.
    QString expected = lines;
    if (!run.out.contains(u"22.2222"_s))
        expected.replace(u"22.2222"_s, u"22,2222"_s);
    QCOMPARE(run.out, expected);
}

void TestCellsTool::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("damaged workbook")
        << QStringList{zz::test::FixturePath(u"exceljs/invalid-xml.xlsx"_s)} << 1 << u"kein gültiges XML"_s;
    QTest::newRow("missing workbook")
        << QStringList{u"/nonexistent/Preise.xlsx"_s} << 1 << u"nicht vorhanden"_s;
    QTest::newRow("unknown source") << QStringList{zz::test::FixturePath(u"tealeg-xlsx/testrels.xlsx"_s),
                                                   u"--source"_s, u"excel"_s}
                                    << 2 << u"Aufruf"_s;
    QTest::newRow("no workbook") << QStringList{} << 2 << u"Aufruf"_s;
    // Made by the test in a folder of its own: never opened, so a pipe without a writer does not
    // hold the tool.
    QTest::newRow("pipe as workbook")
        << QStringList{u"<pipe>"_s} << 1 << u"ist eine Pipe (FIFO), keine Datei"_s;
    QTest::newRow("folder as workbook")
        << QStringList{u"<folder>"_s} << 1 << u"ist ein Ordner, keine Datei"_s;
    QTest::newRow("missing .xls, named by our reader")
        << QStringList{u"/nonexistent/Preise.xls"_s} << 1
        << u"Preise.xls kann nicht gelesen werden: Die Datei ist nicht vorhanden"_s;
}

void TestCellsTool::failures()
{
    ZZ_REQUIRE_THIRD_PARTY_FIXTURES();
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (arguments.value(0) == u"<pipe>"_s) {
        arguments[0] = dir.filePath(u"Preise.xlsx"_s);
        ZZ_MAKE_PIPE(arguments[0]);
    } else if (arguments.value(0) == u"<folder>"_s) {
        arguments[0] = dir.filePath(u"Preise.xlsx"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"Preise.xlsx"_s));
    }
    const zz::test::ProcessRun run = Cells(arguments);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

// An .ods is read by our own .ods reader without any option, tabs and line breaks inside cells
// kept; the spreadsheet application is not needed.
void TestCellsTool::listsOpenDocumentByDefault()
{
    const zz::test::ProcessRun run =
        Cells({QStringLiteral(ZZ_SOURCE_DIR "/tests/import/ods/data/liste-gnumeric.ods")});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith(u"A1\tArtikelnummer\nB1\tBezeichnung\n"_s), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"\nB2\tSpalte A\\tSpalte B\n"_s), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"\nB3\tErste Zeile.\\nZweite Zeile.\n"_s), qPrintable(run.out));
}

// Every reader opens a workbook whose folder and name hold blanks and umlauts (on Windows, the
// libraries get them in the encoding they take).
void TestCellsTool::readsUnderPathsWithUmlauts_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("first");
    QTest::newRow(".xlsx") << u"ods/data/liste.xlsx"_s << u"A1\tArtikelnummer\n"_s;
    QTest::newRow(".ods") << u"ods/data/liste-gnumeric.ods"_s << u"A1\tArtikelnummer\n"_s;
    QTest::newRow(".xls") << u"xls/data/zellarten-gnumeric-biff5.xls"_s << u"A1\tArtikel-Nr.\n"_s;
    QTest::newRow(".csv") << u"csv/data/full.csv"_s << u"A1\tArtikel-Nr.\n"_s;
}

void TestCellsTool::readsUnderPathsWithUmlauts()
{
    QFETCH(QString, workbook);
    QFETCH(QString, first);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"Preislisten Müller & Söhne"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/Größe Ä."_s + QFileInfo(workbook).suffix();
    QVERIFY(QFile::copy(QStringLiteral(ZZ_TESTS_SOURCE_DIR "/import/") + workbook, path));
    const zz::test::ProcessRun run = Cells({QDir::toNativeSeparators(path)});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith(first), qPrintable(run.out.left(200)));
}

QTEST_GUILESS_MAIN(TestCellsTool)
#include "TestCellsTool.moc"
