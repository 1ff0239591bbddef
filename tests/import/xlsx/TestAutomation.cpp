// The cell source through the spreadsheet application (LibreOffice, headless).

#include "import/xlsx/AutomationCellSource.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "XlsxTestSupport.h"

#include <algorithm>
#include <map>
#include <optional>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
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
    // The old value and whether there was one are read in the initialiser list, before the body
    // changes the variable. Only the pointer `name` is kept, so it has to outlive the guard; the
    // callers here pass string literals.
    EnvironmentGuard(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        // A null QByteArray means "remove", which is not the same as an empty one: `QByteArray()`
        // takes the first branch.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentGuard()
    {
        // An old value that was set but empty cannot be told from an unset one by `m_old` alone,
        // so `m_had` decides. Guards on the same variable have to be destroyed in the reverse
        // order of their creation, or an outer value is put back too early.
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

// LibreOffice replaced by tests/import/xlsx/StandInOffice.cpp doing `behaviour`, recording its
// arguments into `record` when one is named, for the lifetime of the object.
class StandIn {
public:
    // Processes started later inherit these variables, so the object has to exist before `open` is
    // called. Without a record name the third guard removes ZZ_STAND_IN_RECORD, so that a value
    // set outside the test is not used.
    explicit StandIn(const QString& behaviour, const QString& record = {})
        : m_program("ZUREZERE_SOFFICE", QFile::encodeName(QStringLiteral(ZZ_STAND_IN_OFFICE_EXE))),
          m_behaviour("ZZ_STAND_IN", QFile::encodeName(behaviour)),
          m_record("ZZ_STAND_IN_RECORD", record.isEmpty() ? QByteArray() : QFile::encodeName(record))
    {
    }

private:
    EnvironmentGuard m_program;
    EnvironmentGuard m_behaviour;
    EnvironmentGuard m_record;
};

// A file that passes for a workbook until LibreOffice has read it.
QString LooksLikeWorkbook(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    WriteFile(path, "PK\x03\x04");
    return path;
}

} // namespace

// Only `readsWorkbooks` needs an installed LibreOffice, and it skips itself without one. The tests
// that change environment variables, the application name or the registry change them for the
// whole process or user, so each puts them back before the next test runs.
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
    void profileUrl_data();
    void profileUrl();
    void findsTheProgram_data();
    void findsTheProgram();

private:
    // Shared by all tests and all their rows, so a file written by one row is still there in the
    // next.
    QTemporaryDir m_dir;
};

void TestAutomation::initTestCase()
{
    // A failure in `initTestCase` keeps Qt Test from running the other test functions, so they can
    // rely on `m_dir`.
    ZZ_REQUIRE_THIRD_PARTY_FIXTURES();
    QVERIFY(m_dir.isValid());
}

void TestAutomation::readsWorkbooks_data()
{
    // Column and row count from 0: column 1, row 8 is the cell B9.
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::newRow("xls: umlauts") << zz::test::FixturePath(u"xlrd/Formate.xls"_s) << 0 << 1 << u"Äcker"_s;
    QTest::newRow("xls: decimal") << zz::test::FixturePath(u"xlrd/Formate.xls"_s) << 1 << 8 << u"1000,3"_s;
    // The expected text is built with the program's own date format, so that this row checks the
    // date and not a fixed way of writing it.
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
    // The expected text "1000,3" holds a decimal comma. The guard is in place before the
    // conversion because the texts stay in `converted` for later rows.
    const zz::test::DecimalSeparatorGuard guard(u',');
    // Each workbook is converted once; the application takes seconds to start.
    static std::map<QString, std::map<std::pair<int, int>, QString>> converted;
    // Formate.xls serves three rows but is opened only for the first of them. The entry is made
    // after `open` has succeeded, so a workbook that failed to open is not taken for a converted
    // one.
    if (!converted.count(workbook)) {
        zz::AutomationCellSource source;
        source.open(workbook);
        auto& cells = converted[workbook];
        source.forEachCell([&cells](int c, int r, const QString& text) { cells[{c, r}] = text; });
        QCOMPARE(source.readCell(column, row), expected); // by row and column as well
        // The second call is part of the test: closing a source that is already closed must do no
        // harm.
        source.close();
        source.close();
    }
    const auto& cells = converted[workbook];
    const auto it = cells.find({column, row});
    // A cell that `forEachCell` did not report counts as an empty text. It therefore fails the
    // comparison with the expected text instead of dereferencing the end iterator.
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
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(file)) &&
                     e.message().contains(u"keine Arbeitsmappe"_s),
                 qPrintable(e.message()));
    }
}

void TestAutomation::applicationFailures_data()
{
    QTest::addColumn<QString>("behaviour"); // of the stand-in; empty: a program that does not exist
    QTest::addColumn<QString>("cause");
    QTest::newRow("not installed") << QString() << u"konnte nicht gestartet werden"_s;
    QTest::newRow("fails") << u"fail"_s << u"Status 3 beendet worden (broken)"_s;
    QTest::newRow("produces nothing") << u"nothing"_s << u"keine Datei erzeugt"_s;
    QTest::newRow("never answers") << u"sleep:30000"_s << u"nicht geantwortet"_s;
}

void TestAutomation::applicationFailures()
{
    QFETCH(QString, behaviour);
    QFETCH(QString, cause);
    const StandIn standIn(behaviour);
    const QString missing = m_dir.filePath(u"missing-soffice"_s);
    std::optional<EnvironmentGuard> notInstalled;
    if (behaviour.isEmpty())
        notInstalled.emplace("ZUREZERE_SOFFICE", QFile::encodeName(missing));
    zz::AutomationCellSource source(1500);
    // A real workbook, so that the refusal of files that are no workbook cannot be the cause of
    // the error.
    const QString workbook = zz::test::FixturePath(u"xlrd/Formate.xls"_s);
    try {
        source.open(workbook);
        QFAIL("opened");
    } catch (const zz::Error& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(workbook)) && e.message().contains(cause),
                 qPrintable(e.message()));
        if (behaviour.isEmpty())
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(missing)), qPrintable(e.message()));
    }
    // After a failed `open` the source can still be asked for cells and answers with an empty
    // text.
    QCOMPARE(source.readCell(0, 0), QString());
}

// While LibreOffice works, the caller gets a turn again and again and a status that names the
// workbook; the status is cleared when the wait is over, also when it failed.
void TestAutomation::waitKeepsCallerTurning()
{
    const StandIn standIn(u"sleep:1000"_s);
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
    // A second with a turn every 20 ms makes about 50 turns; asking for 10 leaves room for a slow
    // machine.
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
    QFETCH(bool, handlerThrows);
    const QString pidFile = m_dir.filePath(u"child.pid"_s);
    const QString argsFile = m_dir.filePath(u"args.txt"_s);
    // An id left by the row before would name a process that has already ended, and the check
    // below would pass without proving anything.
    QFile::remove(pidFile);
    const StandIn standIn(u"stuck:"_s + pidFile, argsFile);
    zz::AutomationCellSource source(handlerThrows ? 60000 : 1500);
    // Not related to `zz::Error`, so the test also shows that an exception of the caller's own
    // passes through `open` unchanged.
    struct GiveUp {};
    if (handlerThrows) {
        source.setWaitHandler([&pidFile](const QString& status) {
            // The empty status only clears the display. The file appears after the second process
            // has started, so there is something to end when the handler throws.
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
        // Each row accepts only its own way of giving up; the other exception leaves `gaveUp`
        // false.
        gaveUp = handlerThrows;
    } catch (const zz::Error& e) {
        gaveUp = !handlerThrows && e.message().contains(u"nicht geantwortet"_s);
    }
    QVERIFY(gaveUp);
    // Well below the minute the second process sleeps, so the wait cannot simply have lasted until
    // the programs ended by themselves.
    QVERIFY(clock.elapsed() < 30000);

    const qint64 child = ReadFile(pidFile).trimmed().toLongLong();
    QVERIFY(child > 0);
    // The end of a process may become visible a little later, so the check is repeated for a while
    // before it fails.
    QTRY_VERIFY(!ProcessRuns(child));
    const QStringList arguments = QString::fromUtf8(ReadFile(argsFile)).split(u'\n');
    const qsizetype outdir = arguments.indexOf(u"--outdir"_s);
    QVERIFY(outdir > 0);
    QVERIFY2(!QFileInfo::exists(arguments.at(outdir + 1)), qPrintable(arguments.at(outdir + 1)));
    // The first argument has the form -env:UserInstallation=URL; everything after the first equals
    // sign is the URL.
    const QString profile = QUrl(arguments.first().section(u'=', 1)).toLocalFile();
    // An empty path would not exist either, and the check after this one would then pass for the
    // wrong reason.
    QVERIFY2(!profile.isEmpty() && QDir(profile).isAbsolute(), qPrintable(arguments.first()));
    QVERIFY2(!QFileInfo::exists(profile), qPrintable(profile));
}

// LibreOffice takes its profile folder as a URL and hangs on a blank in it; the temporary
// folder of a user may hold one and umlauts, and the application name (a folder's default name)
// holds blanks.
void TestAutomation::profileIsAnEncodedUrl()
{
    const QString argsFile = m_dir.filePath(u"profile-args.txt"_s);
    const QString temp = m_dir.filePath(u"mit Leerzeichen äöü"_s);
    QVERIFY(QDir().mkpath(temp));
#ifdef Q_OS_WIN
    const EnvironmentGuard tmp("TMP", QFile::encodeName(QDir::toNativeSeparators(temp)));
    const EnvironmentGuard tmpdir("TEMP", QFile::encodeName(QDir::toNativeSeparators(temp)));
#else
    const EnvironmentGuard tmpdir("TMPDIR", QFile::encodeName(temp));
#endif
    // Makes sure that Qt really uses the redirected folder; otherwise the checks below would say
    // nothing about blanks and umlauts.
    QCOMPARE(QDir::tempPath(), temp);
    const QString applicationName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(u"Plexa Verir2ERUDUDOV 4 Konverter 2024"_s);
    const StandIn standIn(u"nothing"_s, argsFile);
    zz::AutomationCellSource source;
    try {
        source.open(LooksLikeWorkbook(m_dir, u"Leer.xlsx"_s));
    } catch (const zz::Error&) {
        // The stand-in writes no workbook.
    }
    // Restored before the first check, because a failing QVERIFY2 returns from the function and
    // would leave the changed name to the tests that follow.
    QCoreApplication::setApplicationName(applicationName);
    const QString first = QString::fromUtf8(ReadFile(argsFile)).section(u'\n', 0, 0);
    const QString prefix = u"-env:UserInstallation=file:///"_s;
    QVERIFY2(first.startsWith(prefix), qPrintable(first));
    // Lets through only visible ASCII characters, so a blank, a control character or an umlaut
    // left unencoded fails.
    const bool ascii =
        std::all_of(first.cbegin(), first.cend(), [](QChar c) { return c > u' ' && c < u'\x7F'; });
    // A blank becomes %20 and each umlaut its two UTF-8 bytes, for example ä becomes %C3%A4.
    QVERIFY2(ascii && first.contains(u"mit%20Leerzeichen%20%C3%A4%C3%B6%C3%BC/"_s), qPrintable(first));
#ifdef Q_OS_WIN
    // The drive letter follows the third slash.
    QVERIFY2(first.at(prefix.size()).isLetter() && first.mid(prefix.size() + 1, 2) == u":/"_s,
             qPrintable(first));
#endif
    // Strict mode, because the tolerant default would repair a badly encoded URL and hide the
    // mistake.
    const QUrl url(first.section(u'=', 1), QUrl::StrictMode);
    QVERIFY2(url.isValid() && url.isLocalFile(), qPrintable(first));
    QVERIFY2(url.toLocalFile().startsWith(temp + u'/'), qPrintable(url.toLocalFile()));
}

void TestAutomation::profileUrl_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("url");
    QTest::newRow("blanks") << u"/tmp/mit Leerzeichen/soffice-1"_s
                            << u"file:///tmp/mit%20Leerzeichen/soffice-1"_s;
    QTest::newRow("drive letter and umlauts")
        << u"C:/Users/Jörg Müller/AppData/Local/Temp/soffice-1"_s
        << u"file:///C:/Users/J%C3%B6rg%20M%C3%BCller/AppData/Local/Temp/soffice-1"_s;
    // The server becomes the host of the URL, so two slashes stand before it, where a local path
    // has three.
    QTest::newRow("UNC path") << u"//server/Freigabe Ö/Temp/soffice-1"_s
                              << u"file://server/Freigabe%20%C3%96/Temp/soffice-1"_s;
    // Unencoded, # would begin the fragment and cut off the path, and % would be read as the start
    // of an encoded byte.
    QTest::newRow("signs of URLs") << u"C:/Temp/50% #1 [a]{b}"_s
                                   << u"file:///C:/Temp/50%25%20%231%20%5Ba%5D%7Bb%7D"_s;
#ifdef Q_OS_WIN
    // Only on Windows, since a backslash is an ordinary character in file names elsewhere.
    QTest::newRow("backslashes") << u"C:\\Users\\Jörg\\Temp"_s << u"file:///C:/Users/J%C3%B6rg/Temp"_s;
    QTest::newRow("UNC path with backslashes")
        << u"\\\\server\\share\\Temp"_s << u"file://server/share/Temp"_s;
#endif
}

void TestAutomation::profileUrl()
{
    QFETCH(QString, folder);
    QFETCH(QString, url);
    QCOMPARE(zz::AutomationCellSource::ProfileUrl(folder), url);
}

// ZUREZERE_SOFFICE first, then soffice on the PATH; on Windows then the program LibreOffice's
// installer registered under App Paths, then the one in its usual folder.
void TestAutomation::findsTheProgram_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("named by ZUREZERE_SOFFICE") << u"environment"_s;
    QTest::newRow("on the PATH") << u"path"_s;
#ifdef Q_OS_WIN
    QTest::newRow("registered for the user (App Paths)") << u"registry"_s;
    QTest::newRow("in the usual folder") << u"programs"_s;
#endif
    QTest::newRow("nowhere") << QString();
}

void TestAutomation::findsTheProgram()
{
    QFETCH(QString, where);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every place the program could be found is one of the test's folders, empty but for the
    // place of this row.
    const QString name = u"soffice"_s + QStringLiteral(ZZ_EXECUTABLE_SUFFIX);
    const QString path = dir.filePath(u"bin"_s);
    const QString programs = dir.filePath(u"Programme"_s);
    // Both folders exist in every row, so the rows differ only in where a program lies.
    QVERIFY(QDir().mkpath(path) && QDir().mkpath(programs + u"/LibreOffice/program"_s));
    QString expected;
    // The file for this row is never created: a path named by the variable has to come back as it
    // is.
    if (where == u"environment"_s)
        expected = dir.filePath(u"Mein Büro/soffice"_s); // named, not looked for
    else if (where == u"path"_s)
        expected = path + u'/' + name;
    else if (where == u"programs"_s)
        expected = programs + u"/LibreOffice/program/"_s + name;
    else if (where == u"registry"_s)
        expected = dir.filePath(u"Libre Office/"_s + name);
    // The copy only has to be found; the rows that have one return before anything is started.
    if (!expected.isEmpty() && where != u"environment"_s) {
        QVERIFY(QDir().mkpath(QFileInfo(expected).path()));
        QVERIFY(QFile::copy(QStringLiteral(ZZ_STAND_IN_OFFICE_EXE), expected));
    }
    // In the other rows the null value removes the variable, so a setting on the developer's
    // machine cannot win over the place being tested.
    const EnvironmentGuard soffice("ZUREZERE_SOFFICE",
                                   where == u"environment"_s ? QFile::encodeName(expected) : QByteArray());
    const EnvironmentGuard searchPath("PATH", QFile::encodeName(QDir::toNativeSeparators(path)));
#ifdef Q_OS_WIN
    const QByteArray folder = QFile::encodeName(QDir::toNativeSeparators(programs));
    // All three variables that name the program folders point to the test's folder, so an
    // installed LibreOffice is not found through any of them.
    const EnvironmentGuard programFiles("ProgramFiles", folder);
    const EnvironmentGuard programW6432("ProgramW6432", folder);
    const EnvironmentGuard programFilesX86("ProgramFiles(x86)", folder);
    // This is the user's real registry key, not a copy. "Default" is Qt's name for the unnamed
    // value of a key.
    QSettings appPaths(
        u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\soffice.exe"_s,
        QSettings::NativeFormat);
    const QVariant registered = appPaths.value(u"Default"_s);
    // The path holds a blank and is quoted here, while `expected` is not, so `program` has to take
    // the quotes off.
    if (where == u"registry"_s) // as its installer writes it, quoted
        appPaths.setValue(u"Default"_s, QString(u'"' + QDir::toNativeSeparators(expected) + u'"'));
    else
        appPaths.remove(u"Default"_s);
    appPaths.sync();
    const QString found = zz::AutomationCellSource::program();
    // Put back right after the lookup and before the comparison, which returns from the function
    // when it fails. Nothing that can leave the function may be added in between.
    if (registered.isValid())
        appPaths.setValue(u"Default"_s, registered);
    else
        appPaths.remove(u"Default"_s);
    appPaths.sync();
#else
    const QString found = zz::AutomationCellSource::program();
#endif
    QCOMPARE(QDir::fromNativeSeparators(found), expected);
    // Only the row "nowhere" goes on. The guards are still in force, so `open` finds no program
    // either and has to say so.
    if (!expected.isEmpty())
        return;
    zz::AutomationCellSource source;
    try {
        source.open(LooksLikeWorkbook(m_dir, u"Ohne.xlsx"_s));
        QFAIL("opened");
    } catch (const zz::Error& e) {
        QVERIFY2(e.message().contains(u"ist nicht installiert"_s), qPrintable(e.message()));
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAutomation)
#include "TestAutomation.moc"
