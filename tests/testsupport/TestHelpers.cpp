/*
 * Runs programs for the tests in surroundings of their own and prepares what they leave behind for
 * comparison. The batch functions put a home folder and fixed locale into the environment, start
 * the process and collect its exit status and decoded output; starting and finishing are separate
 * steps, so a test can act while the process runs. Log texts are read back from a temporary
 * folder, and file contents can be compared line by line. Workbooks are converted by LibreOffice,
 * with results kept in an optional cache folder that several test processes may share.
 */
#include "testsupport/TestHelpers.h"

#include "support/Log.h"
#include "support/Platform.h"
#include "TestConfig.h"
#include "testsupport/ZipEntries.h"

#include <algorithm>
#include <csignal>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace zz::test {

namespace {

// The log files of a folder, oldest month first (monthly files named yyyymm.log sort by time).
QStringList LogFiles(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({u"*.log"_s}, QDir::Files, QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
}

// Unlike std::isdigit, this is defined for negative char values and doesn't depend on the locale.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// The system's environment is the base, so PATH and the like stay available. Only what ties a run
// to the user's own folders, display or language is replaced.
QProcessEnvironment BatchEnvironment(const QString& home)
{
    QDir().mkpath(home + u"/cfg"_s);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/cfg"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    env.insert(u"LANG"_s, u"C.UTF-8"_s);
#ifdef Q_OS_WIN
    // The program's store is the registry, which every test would share: each keeps a file.
    env.insert(u"ZUREZERE_SETTINGS"_s, BatchSettingsFile(home));
#endif
    return env;
}

// The path only is built, nothing is created. It lies below the cfg folder that BatchEnvironment
// sets as XDG_CONFIG_HOME, so the two must be changed together.
QString BatchSettingsFile(const QString& home)
{
    return home + u"/cfg/ZUV/Zurezere.conf"_s;
}

// The log directory is a setting of the whole process, so two of these objects alive at once would
// override each other.
TemporaryLog::TemporaryLog()
{
    if (m_dir.isValid())
        SetLogDirectoryForTesting(m_dir.path());
}

// The body runs before the members are destroyed, so the log is directed elsewhere while m_dir
// still has its folder.
TemporaryLog::~TemporaryLog()
{
    SetLogDirectoryForTesting(QString());
}

// Gives the bare messages, without the time and origin in front. A line such as "... prog #host:
// Text" becomes "Text", while a line without that mark, as in a message of several lines, is kept
// whole.
QStringList TemporaryLog::messages() const
{
    // This has to match the log's own line format exactly, including the cut of the host name at
    // 15 characters; otherwise the lines come back uncut.
    const QString prefix = u" "_s + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + u" #"_s +
                           QSysInfo::machineHostName().left(15) + u": "_s;
    QStringList messages;
    for (const QString& path : LogFiles(m_dir.path())) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u"\r\n"_s);
        // A file ending in CR LF leaves an empty piece after the split, which is no message.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (const QString& line : lines) {
            const qsizetype at = line.indexOf(prefix);
            messages.append(at < 0 ? line : line.mid(at + prefix.size()));
        }
    }
    return messages;
}

QString TemporaryLog::text() const
{
    QString text;
    for (const QString& path : LogFiles(m_dir.path())) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLocal8Bit(file.readAll());
    }
    return text;
}

// A file that can't be opened gives a marker instead of an empty array, so a comparison can tell
// it from an empty file.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Failure ends the whole test process, as a test can't go on without its input. The flush matters
// because QFile buffers, and a full disk may show only then.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        qFatal("cannot write %s", qPrintable(path));
}

QString FirstDifference(const QByteArray& actual, const QByteArray& expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i) {
        const QByteArray left = i < a.size() ? a.at(i) : "<end>";
        const QByteArray right = i < e.size() ? e.at(i) : "<end>";
        // Both lines go into a single arg call, so a "%3" inside the actual text isn't taken for a
        // place to fill.
        if (left != right)
            return u"line %1:\n  actual   %2\n  expected %3"_s.arg(i + 1).arg(QString::fromLatin1(left),
                                                                              QString::fromLatin1(right));
    }
    return {};
}

// Changes "V " and six digits at the start of any line, so "V 010203" becomes "V DDMMYY", and
// results of different days compare equal. The parameter is a copy, and the caller's bytes stay as
// they are.
QByteArray MaskHeaderDate(QByteArray bytes)
{
    static constexpr char Mask[] = "DDMMYY";
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        if ((at == 0 || bytes.at(at - 1) == '\n') && at + 8 <= bytes.size() && bytes.at(at) == 'V' &&
            bytes.at(at + 1) == ' ') {
            bool date = true;
            for (qsizetype i = at + 2; i < at + 8 && date; ++i)
                date = IsDigit(bytes.at(i));
            if (date)
                bytes.replace(at + 2, 6, Mask, 6);
        }
    }
    return bytes;
}

// Returns without waiting. A program that can't be started is noticed only when FinishProcess
// waits for it.
void StartProcess(QProcess& process, const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, const QString& workingDirectory)
{
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
}

ProcessRun FinishProcess(QProcess& process, int timeoutMs)
{
    ProcessRun run;
    // Waiting also fails when the program never started. In both cases the run goes back with its
    // initial status and no output.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // The killed process is waited for, so that it has ended before the QProcess may be
        // destroyed.
        process.waitForFinished();
        return run;
    }
    // An exit code means something only after a normal exit, so a crash gets -2 in its place.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Decoded as the program encodes what it writes into a pipe.
    run.out = platform::StreamText(process.readAllStandardOutput());
    run.err = platform::StreamText(process.readAllStandardError());
#ifdef Q_OS_WIN
    // A Windows program's text streams end their lines with CR LF.
    run.out.replace(u"\r\n"_s, u"\n"_s);
    run.err.replace(u"\r\n"_s, u"\n"_s);
#endif
    return run;
}

ProcessRun RunProcess(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, const QString& workingDirectory, int timeoutMs)
{
    QProcess process;
    StartProcess(process, program, arguments, environment, workingDirectory);
    return FinishProcess(process, timeoutMs);
}

// An empty program stands for the built executable and an empty working directory for the home
// folder, so relative paths land inside the test's own folder.
void StartBatch(QProcess& process, const QStringList& arguments, const QString& home,
                const QString& workingDirectory, const QString& program)
{
    StartProcess(process, program.isEmpty() ? QStringLiteral(ZZ_ZUREZERE_EXE) : program, arguments,
                 BatchEnvironment(home), workingDirectory.isEmpty() ? home : workingDirectory);
}

ProcessRun RunBatch(const QStringList& arguments, const QString& home, const QString& workingDirectory,
                    const QString& program, int timeoutMs)
{
    QProcess process;
    StartBatch(process, arguments, home, workingDirectory, program);
    return FinishProcess(process, timeoutMs);
}

// The variable wins over the search path and isn't checked here. The result is empty when neither
// names a program.
QString SpreadsheetProgram()
{
    const QString named = qEnvironmentVariable("ZUREZERE_SOFFICE");
    return named.isEmpty() ? QStandardPaths::findExecutable(u"soffice"_s) : named;
}

namespace {

// LibreOffice's version line ("LibreOffice 7.4.7.2 40(Build:2)"), asked once per program; empty
// when it gives none.
QString OfficeVersion(const QString& program)
{
    static QHash<QString, QString> versions;
    const auto known = versions.constFind(program);
    if (known != versions.constEnd())
        return *known;
    const ProcessRun run =
        RunProcess(program, {u"--version"_s}, QProcessEnvironment::systemEnvironment(), {}, 60000);
    const QString version = run.status == 0 ? run.out.trimmed() : QString();
    // An empty answer is remembered too, so a program that hangs costs the 60 seconds only once
    // per process.
    versions.insert(program, version);
    return version;
}

// Where an earlier conversion of the same bytes into the same format by the same LibreOffice lies
// (ZZ_TEST_CONVERSION_CACHE, shared by the test runs of every build); empty without that folder.
QString CachedConversion(const QString& program, const QString& path, const QString& format)
{
    const QString folder = qEnvironmentVariable("ZZ_TEST_CONVERSION_CACHE");
    if (folder.isEmpty())
        return {};
    const QString version = OfficeVersion(program);
    QFile input(path);
    if (version.isEmpty() || !input.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(version.toUtf8() + '\n' + format.toUtf8() + '\n');
    // A workbook written by a test is an archive whose entries carry the time it was written: the
    // key is made of its entries' names and bytes, so that the same workbook of a later run finds
    // its conversion.
    if (input.peek(4) == QByteArrayView("PK\x03\x04")) {
        const QList<std::pair<QString, QByteArray>> entries = ZipEntries(path);
        if (entries.isEmpty())
            return {};
        // The size and the NUL bytes mark where a name and its content end, so the same bytes
        // divided differently among entries give another key.
        for (const auto& [name, bytes] : entries)
            hash.addData(name.toUtf8() + '\0' + QByteArray::number(bytes.size()) + '\0' + bytes);
    } else if (!hash.addData(&input)) {
        // Any other file is hashed as it is. The peek above didn't move the position, so the hash
        // covers it from the first byte.
        return {};
    }
    return QDir(folder).filePath(QString::fromLatin1(hash.result().toHex()) + u'.' + format);
}

} // namespace

// Tries the cache, then runs the program, then stores the result for later. An empty return means
// failure, with the cause in error if the caller passed one.
QString ConvertWithLibreOffice(const QString& path, const QString& format, const QString& outDir,
                               QString* error)
{
    const QString program = SpreadsheetProgram();
    const auto fail = [error](const QString& cause) {
        if (error)
            *error = cause;
        return QString();
    };
    if (program.isEmpty())
        return fail(u"LibreOffice (soffice) is not installed"_s);
    // The program chooses the output's name itself, so it is predicted here: "a.b.xlsx" to csv
    // becomes "a.b.csv". The format also serves as the suffix.
    const QString written = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + u'.' + format);
    const QString cached = CachedConversion(program, path, format);
    if (!cached.isEmpty() && QFileInfo::exists(cached)) {
        // QFile::copy doesn't overwrite, so an older result has to go first. If the copy fails,
        // the conversion simply runs.
        QFile::remove(written);
        if (QFile::copy(cached, written))
            return written;
    }
    // One profile for every conversion of this process: LibreOffice sets a new one up in seconds.
    static const QTemporaryDir profile;
    const QStringList arguments{u"-env:UserInstallation="_s +
                                    QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded),
                                u"--headless"_s,
                                u"--norestore"_s,
                                u"--nolockcheck"_s,
                                u"--convert-to"_s,
                                format,
                                u"--outdir"_s,
                                outDir,
                                QFileInfo(path).absoluteFilePath()};
    const ProcessRun run = RunProcess(program, arguments, QProcessEnvironment::systemEnvironment());
    // The exit status alone isn't enough, as LibreOffice can end with 0 without having written a
    // file.
    if (run.status != 0 || !QFileInfo::exists(written))
        return fail(
            u"LibreOffice did not convert %1 (status %2): %3"_s.arg(path).arg(run.status).arg(run.err));
    // Trouble with storing is no failure of the conversion, since the result already lies in the
    // output folder.
    if (!cached.isEmpty() && QDir().mkpath(QFileInfo(cached).absolutePath())) {
        // Written beside its place and renamed: a test running at the same time reads a whole file
        // or none.
        const QString part = cached + u".%1.part"_s.arg(QCoreApplication::applicationPid());
        QFile::remove(part);
        // QFile::rename refuses an existing target, for instance when another run stored the same
        // conversion first. That file stays, and only the part file is removed.
        if (QFile::copy(written, part) && !QFile::rename(part, cached))
            QFile::remove(part);
    }
    return written;
}

bool ProcessRuns(qint64 pid)
{
#ifdef Q_OS_WIN
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (process == nullptr)
        return false;
    // A wait of zero milliseconds only asks: the handle is signalled once the process has ended,
    // so a timeout means it still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    // Where there is no readable /proc entry, signal 0 is used, which sends nothing and only tests
    // whether the process can be reached.
    if (!stat.open(QIODevice::ReadOnly))
        return ::kill(static_cast<pid_t>(pid), 0) == 0;
    const QByteArray line = stat.readAll();
    // The state letter follows the name in parentheses, which may itself contain parentheses,
    // hence the last one: "42 (a) b) Z" gives "Z". Such a process has ended and only waits for its
    // parent, so it doesn't count as running.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
#endif
}

} // namespace zz::test
