// The cell source through the spreadsheet application (LibreOffice, headless).

#include "import/xlsx/AutomationCellSource.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "XlsxTestSupport.h"

#include <map>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Sets (or, with a null value, removes) an environment variable for the lifetime of the guard.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

class TestAutomation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsWorkbooks_data();
    void readsWorkbooks();
    void refusesTextFile();
    void applicationFailures_data();
    void applicationFailures();

private:
    QTemporaryDir m_dir;
};

void TestAutomation::initTestCase()
{
    ZZ_REQUIRE_THIRD_PARTY_FIXTURES();
    QVERIFY(m_dir.isValid());
}

void TestAutomation::readsWorkbooks_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::newRow("xls: umlauts") << zz::test::FixturePath(u"xlrd/Formate.xls"_s) << 0 << 1 << u"Äcker"_s;
    QTest::newRow("xls: decimal") << zz::test::FixturePath(u"xlrd/Formate.xls"_s) << 1 << 8 << u"1000,3"_s;
    QTest::newRow("xls: date") << zz::test::FixturePath(u"xlrd/Formate.xls"_s) << 1 << 1
                               << QDate(2005, 2, 23).toString(zz::ShortDateFormatLongYear());
    QTest::newRow("ods: number") << zz::test::FixturePath(u"calamine/date.ods"_s) << 1 << 3 << u"18"_s;
    QTest::newRow("xlsx: active sheet kept")
        << zz::test::FixturePath(u"tealeg-xlsx/testrels.xlsx"_s) << 0 << 0 << u"I am Bob"_s;
}

void TestAutomation::readsWorkbooks()
{
    if (zz::AutomationCellSource::program().isEmpty())
        QSKIP("LibreOffice (soffice) is not installed; the spreadsheet application source cannot be tested");
    QFETCH(QString, workbook);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, expected);
    const zz::test::DecimalSeparatorGuard guard(u',');
    // Each workbook is converted once; the application takes seconds to start.
    static std::map<QString, std::map<std::pair<int, int>, QString>> converted;
    if (!converted.count(workbook)) {
        zz::AutomationCellSource source;
        source.open(workbook);
        auto& cells = converted[workbook];
        source.forEachCell([&cells](int c, int r, const QString& text) { cells[{c, r}] = text; });
        QCOMPARE(source.readCell(column, row), expected); // by row and column as well
        source.close();
        source.close();
    }
    const auto& cells = converted[workbook];
    const auto it = cells.find({column, row});
    QCOMPARE(it == cells.end() ? QString() : it->second, expected);
}

// The application would turn a text file into a one-cell sheet; it is refused before.
void TestAutomation::refusesTextFile()
{
    zz::AutomationCellSource source;
    const QString file = zz::test::FixturePath(u"calamine/too_small.xls"_s);
    try {
        source.open(file);
        QFAIL("a text file was read as a workbook");
    } catch (const zz::Error& e) {
        QVERIFY2(e.message().contains(file) && e.message().contains(u"keine Arbeitsmappe"_s),
                 qPrintable(e.message()));
    }
}

void TestAutomation::applicationFailures_data()
{
    QTest::addColumn<QString>("script"); // the program's body, empty: a program that does not exist
    QTest::addColumn<QString>("cause");
    QTest::newRow("not installed") << QString() << u"konnte nicht gestartet werden"_s;
    QTest::newRow("fails") << u"echo broken >&2; exit 3"_s << u"Status 3"_s;
    QTest::newRow("produces nothing") << u"exit 0"_s << u"keine Datei erzeugt"_s;
    QTest::newRow("never answers") << u"exec sleep 30"_s << u"nicht geantwortet"_s;
}

void TestAutomation::applicationFailures()
{
    QFETCH(QString, script);
    QFETCH(QString, cause);
    QString program = m_dir.filePath(u"missing-soffice"_s);
    if (!script.isEmpty()) {
        program = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u"#!/bin/sh\n%1\n"_s.arg(script).toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const EnvironmentGuard soffice("ZUREZERE_SOFFICE", QFile::encodeName(program));
    zz::AutomationCellSource source(1500);
    const QString workbook = zz::test::FixturePath(u"xlrd/Formate.xls"_s);
    try {
        source.open(workbook);
        QFAIL("opened");
    } catch (const zz::Error& e) {
        QVERIFY2(e.message().contains(workbook) && e.message().contains(cause), qPrintable(e.message()));
    }
    QCOMPARE(source.readCell(0, 0), QString());
}

QTEST_GUILESS_MAIN(TestAutomation)
#include "TestAutomation.moc"
