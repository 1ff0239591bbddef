/*
 * Checks which cell source is chosen for a file name and a reader setting. Each data row passes a
 * path and the internal flag to MakeCellSourceFor, and the concrete type of the result becomes a
 * short word that is compared with the expected one. Rows that expect text go on to
 * MakeCellSource, which gets only the flag, so there the choice must also hold once open()
 * receives the path.
 */
#include "app/MakeCellSource.h"
#include "import/csv/CsvCellSource.h"
#include "import/ods/OdsCellSource.h"
#include "import/xls/XlsCellSource.h"
#include "import/xlsx/AutomationCellSource.h"
#include "import/xlsx/XlsxCellSource.h"
#include "testsupport/TestHelpers.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

using test::WriteFile;

const QString Path = u"/daten/Preisliste.xlsx"_s;

} // namespace

class TestMakeCellSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cellSourceOfReaderMode_data();
    void cellSourceOfReaderMode();
};

// With the flag set, .xlsx, .ods and .xls each get their own reader; without it they go to
// automation. Text files give the same source either way.
void TestMakeCellSource::cellSourceOfReaderMode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QString>("source");
    QTest::newRow("a workbook, internal reader") << Path << true << u"xlsx"_s;
    QTest::newRow("a workbook, spreadsheet application") << Path << false << u"automation"_s;
    QTest::newRow("CSV text, internal reader") << u"/daten/Preisliste.csv"_s << true << u"text"_s;
    QTest::newRow("tab-separated text, spreadsheet application")
        << u"/daten/Preisliste.TSV"_s << false << u"text"_s;
    QTest::newRow("a .txt file is text") << u"/daten/Preisliste.txt"_s << false << u"text"_s;
    QTest::newRow("OpenDocument, internal reader") << u"/daten/Preisliste.ODS"_s << true << u"ods"_s;
    QTest::newRow("OpenDocument, spreadsheet application")
        << u"/daten/Preisliste.ods"_s << false << u"automation"_s;
    QTest::newRow(".xls, internal reader: our .xls reader") << u"/daten/Preisliste.XLS"_s << true << u"xls"_s;
    QTest::newRow(".xls, spreadsheet application") << u"/daten/Preisliste.xls"_s << false << u"automation"_s;
}

void TestMakeCellSource::cellSourceOfReaderMode()
{
    QFETCH(QString, path);
    QFETCH(bool, internal);
    QFETCH(QString, source);
    const std::unique_ptr<CellSource> chosen = MakeCellSourceFor(path, internal);
    // A null pointer or a source of another type ends as an empty string, which no row expects, so
    // the comparison below fails.
    const QString kind = dynamic_cast<CsvCellSource*>(chosen.get())          ? u"text"_s
                         : dynamic_cast<AutomationCellSource*>(chosen.get()) ? u"automation"_s
                         : dynamic_cast<XlsxCellSource*>(chosen.get())       ? u"xlsx"_s
                         : dynamic_cast<OdsCellSource*>(chosen.get())        ? u"ods"_s
                         : dynamic_cast<XlsCellSource*>(chosen.get())        ? u"xls"_s
                                                                             : QString();
    QCOMPARE(kind, source);
    if (source != u"text"_s)
        return;
    // The reader's factory makes the same choice when the source is opened: no spreadsheet
    // application is needed for text.
    QTemporaryDir dir;
    // Keeping the file name keeps its suffix and letter case, as in Preisliste.TSV, so the opened
    // file matches the row's case.
    const QString text = dir.filePath(QFileInfo(path).fileName());
    WriteFile(text, "Nr;Text\n");
    const std::unique_ptr<CellSource> opened = MakeCellSource(internal);
    opened->open(text);
    // The arguments are column and row, counted from zero: in the single row Nr;Text, column 1
    // holds Text. The semicolon has to separate the fields in the .TSV and .txt files too.
    QCOMPARE(opened->readCell(1, 0), u"Text"_s);
}

} // namespace zz

QTEST_GUILESS_MAIN(zz::TestMakeCellSource)
#include "TestMakeCellSource.moc"
