// The cell source through the spreadsheet application (LibreOffice, headless).

#include "import/xlsx/AutomationCellSource.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "XlsxTestSupport.h"

#include <map>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

using zz::test::ProcessRuns;
using zz::test::ReadFile;
using zz::test::WriteFile;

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

// A stand-in for LibreOffice: a shell script with the given body.
QString StandIn(const QTemporaryDir& dir, const QString& name, const QString& body)
{
    const QString program = dir.filePath(name);
    WriteFile(program, u"#!/bin/sh\n%1\n"_s.arg(body).toUtf8());
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

// A file that passes for a workbook until LibreOffice has read it.
QString LooksLikeWorkbook(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    WriteFile(path, "PK\x03\x04");
    return path;
}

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
    void waitKeepsCallerTurning();
    void givingUpEndsLibreOffice_data();
    void givingUpEndsLibreOffice();
    void profileIsAnEncodedUrl();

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
        program = StandIn(m_dir, QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'), script);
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

// While LibreOffice works, the caller gets a turn again and again and a status that names the
// workbook; the status is cleared when the wait is over, also when it failed.
void TestAutomation::waitKeepsCallerTurning()
{
    const EnvironmentGuard soffice(
        "ZUREZERE_SOFFICE", QFile::encodeName(StandIn(m_dir, u"slow-soffice"_s, u"sleep 1; exit 0"_s)));
    zz::AutomationCellSource source;
    int turns = 0;
    QStringList statuses;
    source.setBusyHandler([&turns] { ++turns; });
    source.setWaitHandler([&statuses](const QString& status) { statuses.append(status); });
    try {
        source.open(LooksLikeWorkbook(m_dir, u"Langsam.xls"_s));
        QFAIL("opened");
    } catch (const zz::Error& e) {
        QVERIFY2(e.message().contains(u"keine Datei erzeugt"_s), qPrintable(e.message()));
    }
    QVERIFY2(turns >= 10, qPrintable(QString::number(turns))); // about every 20 ms for a second
    QVERIFY(statuses.size() >= 10);
    QVERIFY2(statuses.first().startsWith(u"LibreOffice liest Langsam.xls"_s), qPrintable(statuses.first()));
    QCOMPARE(statuses.last(), QString());
}

// However the wait is given up, LibreOffice ends with every process it started, and its
// folders are gone.
void TestAutomation::givingUpEndsLibreOffice_data()
{
    QTest::addColumn<bool>("handlerThrows");
    QTest::newRow("the wait handler throws (the window closes)") << true;
    QTest::newRow("the time limit passes") << false;
}

void TestAutomation::givingUpEndsLibreOffice()
{
#ifndef Q_OS_LINUX
    QSKIP("the stand-in for LibreOffice is a shell script, and its processes are looked up in /proc");
#endif
    QFETCH(bool, handlerThrows);
    const QString pidFile = m_dir.filePath(u"child.pid"_s);
    const QString argsFile = m_dir.filePath(u"args.txt"_s);
    QFile::remove(pidFile);
    const EnvironmentGuard soffice(
        "ZUREZERE_SOFFICE",
        QFile::encodeName(StandIn(
            m_dir, u"stuck-soffice"_s,
            u"printf '%s\\n' \"$@\" > '%1'\nsleep 60 &\necho $! > '%2'\nwait"_s.arg(argsFile, pidFile))));
    zz::AutomationCellSource source(handlerThrows ? 60000 : 1500);
    struct GiveUp {};
    if (handlerThrows) {
        source.setWaitHandler([&pidFile](const QString& status) {
            if (!status.isEmpty() && QFile::exists(pidFile))
                throw GiveUp();
        });
    }
    QElapsedTimer clock;
    clock.start();
    bool gaveUp = false;
    try {
        source.open(LooksLikeWorkbook(m_dir, u"Haengt.xlsx"_s));
    } catch (const GiveUp&) {
        gaveUp = handlerThrows;
    } catch (const zz::Error& e) {
        gaveUp = !handlerThrows && e.message().contains(u"nicht geantwortet"_s);
    }
    QVERIFY(gaveUp);
    QVERIFY(clock.elapsed() < 30000);

    const qint64 child = ReadFile(pidFile).trimmed().toLongLong();
    QVERIFY(child > 0);
    QTRY_VERIFY(!ProcessRuns(child));
    const QStringList arguments = QString::fromUtf8(ReadFile(argsFile)).split(u'\n');
    const qsizetype outdir = arguments.indexOf(u"--outdir"_s);
    QVERIFY(outdir > 0);
    QVERIFY2(!QFileInfo::exists(arguments.at(outdir + 1)), qPrintable(arguments.at(outdir + 1)));
    const QString profile = arguments.first().section(u"file://"_s, 1);
    QVERIFY(!profile.isEmpty());
    QVERIFY2(!QFileInfo::exists(profile), qPrintable(profile));
}

// LibreOffice takes its profile folder as a URL and hangs on a blank in it; the temporary
// folder of a user may hold one, and the application name (a folder's default name) does.
void TestAutomation::profileIsAnEncodedUrl()
{
    const QString argsFile = m_dir.filePath(u"profile-args.txt"_s);
    const QString temp = m_dir.filePath(u"mit Leerzeichen"_s);
    QVERIFY(QDir().mkpath(temp));
    const EnvironmentGuard tmpdir("TMPDIR", QFile::encodeName(temp));
    const QString applicationName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(u"Plexa Verir2ERUDUDOV 4 Konverter 2024"_s);
    const EnvironmentGuard soffice(
        "ZUREZERE_SOFFICE", QFile::encodeName(StandIn(m_dir, u"recording-soffice"_s,
                                                      u"printf '%s\\n' \"$@\" > '%1'"_s.arg(argsFile))));
    zz::AutomationCellSource source;
    try {
        source.open(LooksLikeWorkbook(m_dir, u"Leer.xlsx"_s));
    } catch (const zz::Error&) {
        // The stand-in writes no workbook.
    }
    QCoreApplication::setApplicationName(applicationName);
    const QString first = QString::fromUtf8(ReadFile(argsFile)).section(u'\n', 0, 0);
    const QString prefix = u"-env:UserInstallation="_s;
    QVERIFY2(first.startsWith(prefix) && !first.contains(u' '), qPrintable(first));
    const QUrl url(first.mid(prefix.size()), QUrl::StrictMode);
    QVERIFY2(url.isValid() && url.isLocalFile(), qPrintable(first));
    QVERIFY2(url.toLocalFile().startsWith(temp + u'/'), qPrintable(url.toLocalFile()));
}

QTEST_GUILESS_MAIN(TestAutomation)
#include "TestAutomation.moc"
