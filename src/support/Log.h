#pragma once

#include <functional>
#include <QDateTime>
#include <QString>

namespace zz {

// The program's monthly diagnostic log ("yyyymm.log"). Logging never fails, blocks or reports:
// a line that cannot be written is lost. Levels above 10 are dropped before anything else.

// Prepares the log folder and writes the "Startup:" line; once per process, before any window.
void LogStartup();
// Writes "Stop"; the last line of the process.
void LogShutdown();

// One line: time stamp, " " + program + " #" + computer + ": ", then `text`. Lines written before
// LogStartup (or SetLogDirectoryForTesting) or after LogShutdown are dropped.
void WriteLog(const QString& text, int level);

// "Start Profiler" + text at `level`, then remembers the moment.
void StartProfiler(const QString& text, int level);
// "Stop Profiler [ms] " + milliseconds since StartProfiler + three blanks + text, at level 1.
void StopProfiler(const QString& text);

// The folder the log files go to (ends with a separator).
QString LogDirectory();

// "log/" in `programFolder`, created with its parents; for an installed program (one in a "bin"
// folder) or when that cannot be created, "log/" in the per-user data folder of the program,
// which the first write creates. Empty when neither exists. Without `create` nothing is created:
// the folder beside the program counts when it exists or could be created there.
QString ChooseLogDirectory(const QString& programFolder, bool create = true);

// Tests: the folder to log into, and the clock to take the time (and so the month) from.
void SetLogDirectoryForTesting(const QString& directory);
void SetLogClockForTesting(std::function<QDateTime()> clock);

} // namespace zz
