#include "support/Log.h"

#include "support/Locale.h"
#include "support/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr int kLogThreshold = 10;

// The module's process-wide state. The program logs from its one user-interface thread; the
// texts are only read between start-up and shut-down.
QString g_logDirectory;
QString g_logLinePrefix;
QString g_computerName;
std::function<QDateTime()> g_clockForTesting;
QDateTime g_profilerStart(QDate(1899, 12, 30), QTime(0, 0));

QDateTime Now()
{
    return g_clockForTesting ? g_clockForTesting() : QDateTime::currentDateTime();
}

QString ExecutablePath()
{
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationFilePath();
    return platform::RunningProgramFile();
}

QString WithTrailingSeparator(const QString& directory)
{
    if (directory.isEmpty() || directory.endsWith(u'/'))
        return directory;
    return directory + u'/';
}

void BuildLinePrefix()
{
    g_computerName = QSysInfo::machineHostName().left(15);
    g_logLinePrefix = u" "_s + QFileInfo(ExecutablePath()).fileName() + u" #"_s + g_computerName + u": "_s;
}

// One line, one append of its own, so lines of other writers never mix into it.
void AppendLine(const QString& path, const QByteArray& bytes)
{
    if (!QFileInfo::exists(path))
        QDir().mkpath(QFileInfo(path).absolutePath());
    platform::AppendWhole(path, bytes);
}

// Local wall-clock time as a plain count, so a change of the clock shows in the difference.
QDateTime AsWallClock(const QDateTime& time)
{
    return QDateTime(time.date(), time.time(), Qt::UTC);
}

} // namespace

QString ChooseLogDirectory(const QString& programFolder, bool create)
{
    // An installed program lies in a "bin" folder (/usr/bin, /usr/local/bin, /opt/.../bin) that is
    // no place for files of its own, even where it could write there (as root).
    if (QDir(programFolder).dirName() != u"bin"_s) {
        const QString besideProgram = WithTrailingSeparator(programFolder) + u"log/"_s;
        if (create ? QDir().mkpath(besideProgram)
                   : QFileInfo(besideProgram).isDir() || QFileInfo(programFolder).isWritable())
            return besideProgram;
    }
    // The log starts before the application object names the program: then the program file's
    // name stands in for it, so the log never lands loose in the shared data folder.
    QString dataFolder;
    if (QCoreApplication::applicationName().isEmpty()) {
        const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString program = QFileInfo(ExecutablePath()).completeBaseName();
        if (!shared.isEmpty() && !program.isEmpty())
            dataFolder = WithTrailingSeparator(shared) + program;
    } else {
#ifdef Q_OS_WIN
        // %LOCALAPPDATA%\zurezere, named after the program as the log files have always been.
        const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!shared.isEmpty())
            dataFolder = WithTrailingSeparator(shared) + u"zurezere"_s;
#else
        dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
    }
    if (dataFolder.isEmpty())
        return QString();
    return WithTrailingSeparator(dataFolder) + u"log/"_s;
}

void LogStartup()
{
    BuildLinePrefix();
    if (g_logDirectory.isEmpty())
        g_logDirectory = ChooseLogDirectory(QFileInfo(ExecutablePath()).absolutePath());
    WriteLog(u"Startup:"_s + QDir::toNativeSeparators(ExecutablePath()) + u"  Version:"_s +
                 QLatin1String(ZZ_VERSION),
             1);
}

void LogShutdown()
{
    WriteLog(u"Stop"_s, 1);
    g_computerName.clear();
    g_logDirectory.clear();
    g_logLinePrefix.clear();
}

void WriteLog(const QString& text, int level)
{
    if (level > kLogThreshold)
        return;
    try {
        // Before start-up and after shut-down there is no folder: the line is dropped.
        if (g_logDirectory.isEmpty())
            return;
        const QDateTime now = Now();
        const QString path = g_logDirectory + now.toString(u"yyyyMM"_s) + u".log"_s;
        const QString line = QLocale::system().toString(now.date(), ShortDateFormatLongYear()) + u' ' +
                             now.time().toString(u"hh:mm:ss.zzz"_s) + u' ' + g_logLinePrefix + text +
                             u"\r\n"_s;
        AppendLine(path, line.toLocal8Bit());
    } catch (...) {
        // Logging never fails its caller.
    }
}

void StartProfiler(const QString& text, int level)
{
    WriteLog(u"Start Profiler"_s + text, level);
    g_profilerStart = Now();
}

void StopProfiler(const QString& text)
{
    const qint64 milliseconds = AsWallClock(g_profilerStart).msecsTo(AsWallClock(Now()));
    WriteLog(u"Stop Profiler [ms] "_s + QString::number(milliseconds) + u"   "_s + text, 1);
}

QString LogDirectory()
{
    return g_logDirectory;
}

void SetLogDirectoryForTesting(const QString& directory)
{
    g_logDirectory = WithTrailingSeparator(directory);
    if (g_logLinePrefix.isEmpty())
        BuildLinePrefix();
}

void SetLogClockForTesting(std::function<QDateTime()> clock)
{
    g_clockForTesting = std::move(clock);
}

} // namespace zz
