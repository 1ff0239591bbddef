/*
 * Runs the log against a temporary folder and a clock the tests set, then reads the month files
 * back and compares their lines. init() installs both before each test and each row, and cleanup()
 * takes the clock away and deletes the folder. A test moves time by assigning m_now, which decides
 * both the stamp and the file a line goes to. Other tests cover the choice of the log's folder,
 * places that cannot be written, and two threads writing at once.
 */
#include "support/Locale.h"
#include "support/Log.h"
#include "testsupport/TestHelpers.h"

#include <memory>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#include <thread>

using namespace zz;
using namespace Qt::StringLiterals;

namespace {

// A fixed time with all parts set, milliseconds included, so a whole line can be compared; its
// file is 202501.log.
const QDateTime kJanuary(QDate(2025, 1, 14), QTime(8, 15, 2, 123));

// The lines of one log file, read the way the log writes them (system encoding, CR LF).
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    // A missing file reads as no lines, just like an empty one, so a test can count 0 for a line
    // that was not written.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLocal8Bit(file.readAll());
    if (text.isEmpty())
        return {};
    // A helper with a return value cannot use QVERIFY, so the broken ending comes back as a line
    // that matches no expectation.
    if (!text.endsWith(u"\r\n"_s))
        return {u"<no CR LF at the end>"_s};
    // The text ends with the separator, so the split leaves an empty last entry: "a", CR LF gives
    // "a" and "". That entry is no line and is dropped.
    QStringList lines = text.split(u"\r\n"_s);
    lines.removeLast();
    return lines;
}

// The message part of a line: everything after the prefix of this program and computer.
QString Prefix()
{
    // A program file "prog" on the computer "pc" gives " prog #pc: "; of a longer computer name
    // the first 15 characters count. The tests look for this text to cut a line down to its
    // message.
    return u" "_s + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + u" #"_s +
           QSysInfo::machineHostName().left(15) + u": "_s;
}

} // namespace

class TestLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sends the standard data folders to test locations, so the tests that fall back to the data
    // folder do not touch the user's own log.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void lineLayout();
    void levels_data();
    void levels();
    void newMonthNewFile();
    void profiler();
    void startupAndStop();
    void lostLinesAreSilent();
    void logThatIsAPipeIsSkipped();
    void folderBesideProgramOrDataFolder();
    void installedProgramNeverWritesBesideItself_data();
    void installedProgramNeverWritesBesideItself();
    void germanDateHasFourDigitYear();
    void twoWritersNeverMixWithinALine();
    void temporaryLogForOtherTests();

private:
    // New for each test and row, so no line of an earlier one can be counted.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The time the log sees; init() sets it back to kJanuary.
    QDateTime m_now;
    QString monthFile(const QDateTime& time) const
    {
        return m_dir->filePath(time.toString(u"yyyyMM"_s) + u".log"_s);
    }
};

void TestLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetLogDirectoryForTesting(m_dir->path());
    m_now = kJanuary;
    // The clock reads m_now at each call, not once here, so a later assignment takes effect with
    // the next line.
    SetLogClockForTesting([this] { return m_now; });
}

void TestLog::cleanup()
{
    // levels() leaves a clock that refers to its local variable. It is dropped here, before
    // anything can ask for the time again.
    SetLogClockForTesting(nullptr);
    m_dir.reset();
}

void TestLog::lineLayout()
{
    WriteLog(u"Größe: 5 €"_s, 1);
    // An empty message still gives a line, made of stamp and prefix alone.
    WriteLog(QString(), 1);
    const QString stamp =
        QLocale::system().toString(kJanuary.date(), ShortDateFormatLongYear()) + u" 08:15:02.123 "_s;
    // The expected stamp comes from the same format function as the log's date, so the four-digit
    // year is checked on its own.
    QVERIFY(stamp.contains(u"2025"_s));
    QCOMPARE(ReadLines(monthFile(kJanuary)),
             (QStringList{stamp + Prefix() + u"Größe: 5 €"_s, stamp + Prefix()}));

    // Looks at the raw bytes too: the file must not begin with a UTF-8 byte order mark.
    QFile file(monthFile(kJanuary));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().startsWith("\xEF\xBB\xBF"));
}

void TestLog::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("written");
    QTest::newRow("1") << 1 << true;
    // The threshold itself is still written; 11 is the first level dropped.
    QTest::newRow("10, the threshold") << 10 << true;
    QTest::newRow("11") << 11 << false;
    QTest::newRow("60, the row trace") << 60 << false;
    QTest::newRow("0") << 0 << true;
    QTest::newRow("negative") << -5 << true;
}

void TestLog::levels()
{
    QFETCH(int, level);
    QFETCH(bool, written);
    bool clockRead = false;
    // The clock serves as a probe: the flag shows whether WriteLog asked for the time at all.
    SetLogClockForTesting([&clockRead] {
        clockRead = true;
        return kJanuary;
    });
    WriteLog(u"Nachricht"_s, level);
    QCOMPARE(ReadLines(monthFile(kJanuary)).size(), written ? 1 : 0);
    // A dropped line costs no clock reading.
    QCOMPARE(clockRead, written);
}

void TestLog::newMonthNewFile()
{
    m_now = QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59, 999));
    WriteLog(u"Januar"_s, 1);
    // One millisecond later, but in another month, so the line belongs in another file.
    m_now = QDateTime(QDate(2025, 2, 1), QTime(0, 0));
    WriteLog(u"Februar"_s, 1);
    // Going back in time must reopen the January file and append: its first line has to survive,
    // and February keeps its single line.
    m_now = QDateTime(QDate(2025, 1, 31), QTime(12, 0));
    WriteLog(u"Januar wieder"_s, 1);

    const QStringList january = ReadLines(m_dir->filePath(u"202501.log"_s));
    const QStringList february = ReadLines(m_dir->filePath(u"202502.log"_s));
    QCOMPARE(january.size(), 2);
    QVERIFY(january[0].endsWith(Prefix() + u"Januar"_s));
    QVERIFY(january[1].endsWith(Prefix() + u"Januar wieder"_s));
    QCOMPARE(february.size(), 1);
    QVERIFY(february[0].endsWith(u" 00:00:00.000 "_s + Prefix() + u"Februar"_s));
}

void TestLog::profiler()
{
    StartProfiler(u"Starte Konverter"_s, 1);
    m_now = kJanuary.addMSecs(1234);
    StopProfiler(u"Koverter fertig"_s);
    m_now = kJanuary.addMSecs(2000);
    // Stopping does not end the measurement: 2000 ms count from the start at kJanuary, not from
    // the stop at 1234.
    StopProfiler(u"zweimal"_s);  // from the same start
    // Level 60 is above the threshold, so no line appears, yet the start moves to this moment and
    // the next stop reads 5 ms.
    StartProfiler(u"neu"_s, 60); // not written, but restarts
    m_now = m_now.addMSecs(5);
    StopProfiler(u"neu gestartet"_s);
    // The span follows the settable clock and may be negative: 5 - 3,600,000 = -3,599,995 ms.
    m_now = m_now.addSecs(-3600); // the wall clock set back an hour
    StopProfiler(u"Uhr gestellt"_s);

    QStringList messages;
    for (const QString& line : ReadLines(monthFile(kJanuary)))
        messages.append(line.mid(line.indexOf(Prefix()) + Prefix().size()));
    // The wording is fixed to the blank: none after "Start Profiler", three after the number.
    QCOMPARE(messages,
             (QStringList{u"Start ProfilerStarte Konverter"_s, u"Stop Profiler [ms] 1234   Koverter fertig"_s,
                          u"Stop Profiler [ms] 2000   zweimal"_s, u"Stop Profiler [ms] 5   neu gestartet"_s,
                          u"Stop Profiler [ms] -3599995   Uhr gestellt"_s}));
}

void TestLog::startupAndStop()
{
    LogStartup();
    WriteLog(u"dazwischen"_s, 1);
    LogShutdown();
    WriteLog(u"nach dem Ende"_s, 1); // nothing writes after "Stop"

    const QStringList lines = ReadLines(monthFile(kJanuary));
    // Startup, the line between and Stop; the call after the shutdown adds nothing. The next test
    // can write again because init() sets the folder anew.
    QCOMPARE(lines.size(), 3);
    const QString startup = lines[0].mid(lines[0].indexOf(Prefix()) + Prefix().size());
    QVERIFY2(startup.startsWith(u"Startup:"_s +
                                QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
                                u"  Version:"_s),
             qPrintable(startup));
    // "  Version:" is 10 characters long, so at least one more must follow it.
    QVERIFY(startup.size() > startup.indexOf(u"  Version:"_s) + 10); // the build's version follows
    QVERIFY(lines[2].endsWith(Prefix() + u"Stop"_s));
    QVERIFY(LogDirectory().isEmpty());
}

void TestLog::lostLinesAreSilent()
{
    // A folder that cannot exist: a regular file stands where it would be created.
    QFile blocker(m_dir->filePath(u"blocker"_s));
    // Opening for writing creates the file; nothing needs to be in it.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetLogDirectoryForTesting(blocker.fileName() + u"/log"_s);
    // Nothing to compare here: the call only has to return without an error.
    WriteLog(u"verloren"_s, 1);

    // The next call tries again from scratch.
    SetLogDirectoryForTesting(m_dir->filePath(u"neu/unter/ordner"_s));
    WriteLog(u"angekommen"_s, 1);
    // None of the three folders existed, so the whole path must have been created for the line.
    const QStringList lines = ReadLines(m_dir->filePath(u"neu/unter/ordner/202501.log"_s));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].endsWith(u"angekommen"_s));
}

// A pipe in the place of this month's file: the line is lost at once, nothing waits for a reader.
void TestLog::logThatIsAPipeIsSkipped()
{
#ifndef Q_OS_UNIX
    QSKIP("pipes as paths are a Unix matter");
#else
    // Opening a pipe for writing normally waits until someone reads, and nobody does here, so a
    // log that waited would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(monthFile(kJanuary)).constData(), 0600), 0);
    WriteLog(u"verloren"_s, 1);
    // A month later the file has another name and is an ordinary one, so the log must work again
    // after the lost line.
    m_now = kJanuary.addMonths(1);
    WriteLog(u"angekommen"_s, 1);
    QCOMPARE(ReadLines(monthFile(m_now)).size(), 1);
#endif
}

// Where an installed program keeps its log: the application's data folder, on Windows
// %LOCALAPPDATA%\zurezere.
static QString DataFolder()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/zurezere"_s;
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
}

void TestLog::folderBesideProgramOrDataFolder()
{
    // The folder comes back with a slash at its end and has already been created.
    QCOMPARE(ChooseLogDirectory(m_dir->path()), m_dir->path() + u"/log/"_s);
    QVERIFY(QFileInfo(m_dir->filePath(u"log"_s)).isDir());

    QFile blocker(m_dir->filePath(u"blocker"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString dataFolder = DataFolder();
    // Without this an empty data folder would make the expected path "/log/".
    QVERIFY(!dataFolder.isEmpty());
    // A regular file stands in for the program's folder. No log folder can be made below it, so
    // the data folder is chosen.
    QCOMPARE(ChooseLogDirectory(blocker.fileName()), dataFolder + u"/log/"_s);
}

void TestLog::installedProgramNeverWritesBesideItself_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<bool>("besideProgram");
    // The rows tell a folder named bin from one whose name only ends in those letters.
    QTest::newRow("build tree: beside the program") << u"build/src"_s << true;
    QTest::newRow("installed in usr/bin, writable all the same: data folder") << u"usr/bin"_s << false;
    QTest::newRow("installed in opt/zurezere/bin: data folder") << u"opt/zurezere/bin"_s << false;
    QTest::newRow("a folder merely ending in bin: beside the program") << u"cabin"_s << true;
}

void TestLog::installedProgramNeverWritesBesideItself()
{
    QFETCH(QString, programFolder);
    QFETCH(bool, besideProgram);
    const QString folder = m_dir->filePath(programFolder);
    // Each folder is created in the test's own directory and can be written, so being writable
    // cannot be what decides.
    QVERIFY(QDir().mkpath(folder));
    const QString dataFolder = DataFolder();
    QCOMPARE(ChooseLogDirectory(folder), besideProgram ? folder + u"/log/"_s : dataFolder + u"/log/"_s);
    // For an installed program not even an empty log folder may be left beside it.
    QCOMPARE(QFileInfo(folder + u"/log"_s).isDir(), besideProgram);
}

void TestLog::germanDateHasFourDigitYear()
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Qt's own short format for German has a two-digit year, so the function has to lengthen it.
    QCOMPARE(ShortDateFormatLongYear(german), u"dd.MM.yyyy"_s);
    QCOMPARE(german.toString(kJanuary.date(), ShortDateFormatLongYear(german)), u"14.01.2025"_s);
    QVERIFY(ShortDateFormatLongYear().contains(u"yyyy"_s));
}

void TestLog::twoWritersNeverMixWithinALine()
{
#ifdef Q_OS_WIN
    // Wine appends through a separate seek and write; Windows itself appends each write whole.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
        QSKIP("Wine's appending writes are not whole; Windows' are");
#endif
    SetLogClockForTesting(nullptr); // the real clock: both writers read it at once
    constexpr int kLines = 300;
    const auto writer = [](QChar letter) {
        // A long line gives the other thread room to cut in if it were written in pieces.
        const QString message = QString(8000, letter);
        for (int i = 0; i < kLines; ++i)
            WriteLog(message, 1);
    };
    std::thread a(writer, QChar(u'A'));
    std::thread b(writer, QChar(u'B'));
    // Both threads are joined before the first check: a check leaves the function on failure, and
    // destroying a thread that is still joinable ends the program.
    a.join();
    b.join();

    int countA = 0;
    int countB = 0;
    // With the real clock the month may change during the run, so the lines of all log files are
    // counted.
    const QStringList files = QDir(m_dir->path()).entryList({u"*.log"_s}, QDir::Files);
    for (const QString& name : files) {
        for (const QString& line : ReadLines(m_dir->filePath(name))) {
            const QString message = line.mid(line.indexOf(Prefix()) + Prefix().size());
            // The whole message is compared, so a single foreign letter or a lost piece fails.
            QVERIFY(message == QString(8000, u'A') || message == QString(8000, u'B'));
            ++(message.startsWith(u'A') ? countA : countB);
        }
    }
    QCOMPARE(countA, kLines);
    QCOMPARE(countB, kLines);
}

void TestLog::temporaryLogForOtherTests()
{
    {
        test::TemporaryLog log;
        QVERIFY(log.isValid());
        WriteLog(u"Januar"_s, 1);
        m_now = QDateTime(QDate(2025, 2, 1), QTime(0, 0));
        WriteLog(QString(), 1);
        // Both lines must come back in the order written, the empty one too, although m_now has
        // moved to another month.
        QCOMPARE(log.messages(), (QStringList{u"Januar"_s, QString()}));
    }
    // Afterwards nothing is written anywhere, the test's own folder included.
    WriteLog(u"danach"_s, 1);
    QVERIFY(!QFileInfo::exists(monthFile(m_now)));
}

QTEST_GUILESS_MAIN(TestLog)
#include "TestLog.moc"
