#pragma once

#include "support/LineSink.h"
#include "support/Locale.h"

#include <optional>
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#ifndef Q_OS_WIN
#include <QFile>
#include <sys/stat.h>
#endif

// Makes a named pipe at `path` inside a test function; skips the test (or the row) on a system
// that has no pipes among its files.
#ifdef Q_OS_WIN
#define ZZ_MAKE_PIPE(path) QSKIP("Windows has no named pipes among its files")
#else
#define ZZ_MAKE_PIPE(path) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0)
#endif

class QProcess;

namespace zz::test {

// Collects the lines of a run's error view.
class StringSink : public LineSink {
public:
    void appendLine(const QString& line) override { lines.append(line); }
    QStringList lines;
};

// Pins the decimal separator for the lifetime of the guard.
class DecimalSeparatorGuard {
public:
    explicit DecimalSeparatorGuard(QChar separator) { SetDecimalSeparatorForTesting(separator); }
    ~DecimalSeparatorGuard() { SetDecimalSeparatorForTesting(std::nullopt); }
    DecimalSeparatorGuard(const DecimalSeparatorGuard&) = delete;
    DecimalSeparatorGuard& operator=(const DecimalSeparatorGuard&) = delete;
};

// Sends the log to a temporary folder for the guard's lifetime (without it, tests log nothing).
class TemporaryLog {
public:
    TemporaryLog();
    ~TemporaryLog();
    TemporaryLog(const TemporaryLog&) = delete;
    TemporaryLog& operator=(const TemporaryLog&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // The message part of every line written so far (without time stamp, program and computer),
    // oldest first.
    QStringList messages() const;
    // Every log file's text as written, line ends included, oldest month first.
    QString text() const;

private:
    QTemporaryDir m_dir;
};

// The whole file; "<missing>" when it cannot be read, so that a missing file never passes for
// an empty one.
QByteArray ReadFile(const QString& path);

// Writes `bytes` as the whole file, creating its folder; a test that cannot write into its own
// temporary folder stops at once.
void WriteFile(const QString& path, const QByteArray& bytes);

// The first line in which two texts differ, with both versions, for a readable failure; empty
// when they are equal.
QString FirstDifference(const QByteArray& actual, const QByteArray& expected);

// The header record of a data file ("V " at a line's start) carries the day of the run; stored
// expected files hold DDMMYY in its place, and so does the result.
QByteArray MaskHeaderDate(QByteArray bytes);

// The environment of the program run as a batch process in a test: no display, C locale, its
// own settings store and data folder below `home` (created), never the user's own.
QProcessEnvironment BatchEnvironment(const QString& home);

// The settings file the program reads when run with BatchEnvironment(home).
QString BatchSettingsFile(const QString& home);

// How a program run as a process ended, and what it printed.
struct ProcessRun {
    int status = -1; // its exit status; -1: it did not end in time and was killed; -2: it crashed
    QString out;
    QString err;
};

// Starts `program`; workingDirectory empty: the test's own.
void StartProcess(QProcess& process, const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, const QString& workingDirectory = {});

// Waits for a started process to end, killing it after `timeoutMs`.
ProcessRun FinishProcess(QProcess& process, int timeoutMs);

// Runs `program` to its end (see StartProcess and FinishProcess).
ProcessRun RunProcess(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, const QString& workingDirectory = {},
                      int timeoutMs = 120000);

// The build's zurezere (or `program`) started as a script starts the batch mode: with
// BatchEnvironment(home), in `workingDirectory` (empty: `home`).
void StartBatch(QProcess& process, const QStringList& arguments, const QString& home,
                const QString& workingDirectory = {}, const QString& program = {});
ProcessRun RunBatch(const QStringList& arguments, const QString& home, const QString& workingDirectory = {},
                    const QString& program = {}, int timeoutMs = 120000);

// The spreadsheet application the tests write other formats with: ZUREZERE_SOFFICE, or soffice on
// PATH; empty when there is none.
QString SpreadsheetProgram();
// Converts `path` with LibreOffice (headless, a private profile) into `outDir` as `format` (its
// suffix, "ods"); the written file, or an empty text with the cause in `error`. With the folder
// ZZ_TEST_CONVERSION_CACHE set, a conversion of the same bytes into the same format by the same
// LibreOffice version is kept there and copied instead of converting again.
QString ConvertWithLibreOffice(const QString& path, const QString& format, const QString& outDir,
                               QString* error = nullptr);

// True while the process runs; a zombie that no one reaps counts as ended (Linux).
bool ProcessRuns(qint64 pid);

} // namespace zz::test
