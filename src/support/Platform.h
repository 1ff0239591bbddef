#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class QByteArray;
class QString;
class QProcess;

// Every call the program makes into the operating system beyond Qt and the standard library, in
// one place. Each has a plain form, used in the portable build (ZZ_PORTABLE) and on systems
// without the call: the hints do nothing there, and the rest does the same job with Qt and the
// standard library. Nothing here changes a byte the program writes; it changes only how fast
// memory is had and files reach the disk, and which processes a stopped run leaves behind.
// Where a call gives "the errno value of the failure", Windows gives its own code of it as
// WindowsError(code) (support/SystemErrorText.h); SystemErrorText names either in German.
namespace zz::platform {

// --- Memory for big buffers ---

// True where MapAligned gives fresh pages that PopulatePages can prepare ahead of use.
bool CanPopulatePages();

// `size` bytes (a multiple of `alignment`, which is a power of two) starting at a multiple of
// `alignment`, not zeroed, with huge pages asked for where the system has them; nullptr when there
// is no memory. Give them back with Unmap(data, size).
char* MapAligned(std::size_t size, std::size_t alignment);
void Unmap(char* data, std::size_t size, std::size_t alignment) noexcept;

// Asks for huge pages for [data, data + size), both ends multiples of the huge-page size; a hint.
void AdviseHugePages(void* data, std::size_t size);

// Has the system clear and map the pages of [data, data + size) now, on the calling thread.
// False where that is not to be had; the pages are then mapped when first written.
bool PopulatePages(void* data, std::size_t size);

// Gives the calling thread a lower priority: it runs on spare time only. A hint.
void LowerThreadPriority();

// --- Files ---

// Starts writing [offset, offset + length) of the open file `handle` to the disk without waiting
// for it; a hint, failures are left to the later sync.
void StartWriteback(int handle, std::int64_t offset, std::int64_t length);

// Writes the data of the open file `handle` to the disk and waits for it; a file that is synced
// again afterwards then has nothing left to write. Failures are left to that later sync.
void SyncData(int handle);

// Writes the open file `handle` to the disk and waits for it: 0 when done, otherwise the
// errno value of the failure (a full disk or a failing device show here at the latest).
int SyncFile(int handle);

// The cause of a file call of Qt's that just failed: `errnoValue` (what the call left in errno)
// where it is not 0; else, on Windows, where Qt's calls leave the system's own code instead,
// WindowsError(GetLastError()); 0 when neither says. ClearFileError clears both before the call.
int LastFileError(int errnoValue);
void ClearFileError();

// Writes the entries of the folder `path` (names created, renamed, removed) to the disk; a hint.
// Nothing on Windows, whose renames ReplaceFile writes through.
void SyncFolder(const QString& path);

// Renames `from` to `to`, replacing a file (or a link, not what it points to) of that name in one
// step: 0 when done, otherwise the errno value of the failure. On Windows the rename is on the
// disk when it returns.
int ReplaceFile(const QString& from, const QString& to);

// Takes the exclusive lock of the file `path` (created if missing, never through a link) without
// waiting. The open handle that holds it; -1 with `error` 0 while another process holds it, or
// with the errno value of the failure. The system frees the lock when the process dies.
int LockFile(const QString& path, int& error);
// Removes the lock file and frees the lock.
void UnlockFile(const QString& path, int handle);

// Appends `bytes` to the file `path` (created if missing) in one write, so that lines of other
// processes appending to the same file never fall inside it. False when it could not, and when
// `path` is no regular file (a pipe, a device, a folder): that is seen without waiting.
bool AppendWhole(const QString& path, const QByteArray& bytes);

// Creates the one folder `path` (its parent must exist): 0, or the errno of the failure (-1
// where the system gives none).
int MakeFolder(const QString& path);

// What stands at `path`, links followed; seen without opening it.
enum class PathKind { Missing, File, Folder, Pipe, Device, Other };
PathKind KindOfPath(const QString& path);

// --- Child processes ---

// Starts the process `process` is about to start as the head of a process group of its own, so
// that EndProcessGroup reaches everything it starts in turn. Call before QProcess::start.
void StartInOwnGroup(QProcess& process);

// Kills the whole group of `process` (started with StartInOwnGroup) and waits up to
// `timeoutMs` until none of its processes is left; the process alone where there are no groups.
void EndProcessGroup(QProcess& process, int timeoutMs);

// The same for the group headed by the process `group`, from any thread (the signal cleanup);
// nothing where there are no groups.
void KillProcessGroup(std::int64_t group, int timeoutMs);

// True while the process `pid` exists (a zombie counts as ended on Linux); true where that
// cannot be told, so that nothing of a living process is taken for a leftover.
bool ProcessExists(std::int64_t pid);

// --- Signals that end the process (SIGTERM, SIGINT, SIGHUP) ---
// On Windows the console's events stand for them: Ctrl+C for SIGINT; Ctrl+Break, the console
// closed, logoff and shutdown for SIGTERM.

// Holds these signals back in the calling thread and in every thread started from it later, so
// that only WaitForEndSignal takes them. Call first thing in main, before any thread exists.
// False where the system has no such signals to hold back: they then end the process as always.
// On Windows: a handler of the console's events, which waits for the cleanup to end the process.
bool HoldEndSignals();

// Lets them through again in the calling thread (when the thread that takes them cannot start).
void ReleaseEndSignals();

// Waits until one of the held signals is sent to the process and gives its number; 0 when it
// cannot wait. Only after HoldEndSignals, on the thread that does nothing else.
int WaitForEndSignal();

// --- The caller (PlatformWindows.cpp) ---

// On Windows, where the program has no console of its own: attaches it to the console of the
// process that started it (cmd, a .bat file, PowerShell), so that its messages and standard
// streams reach the caller. True when the program was started by a script, that is with a console
// or a redirected standard error to report to, or on a desktop nobody sees (a scheduled task);
// false when it was started from Explorer or a shortcut, and always false elsewhere.
bool AttachCallerConsole();

// Writes `text` to `stream` (standard output or error) as the caller reads it, and flushes it.
// On Windows a console gets it through WriteConsoleW, whatever its code page; a redirected stream
// (a pipe, a file) gets it in the console's output code page, or without a console in the
// system's OEM code page, which a console there starts with: what cmd's `type` and PowerShell,
// which decode a program's output with the console's code page, show right. Characters that code
// page lacks become their nearest form ("„" becomes a plain quote) or "?". Elsewhere the bytes
// are those of the locale's encoding (toLocal8Bit).
void WriteText(std::FILE* stream, const QString& text);

// The bytes WriteText writes into a redirected stream for `text`, and the text that such bytes,
// read from a pipe, give back.
QByteArray StreamBytes(const QString& text);
QString StreamText(const QByteArray& bytes);

// The running program's file, absolute, before an application object can tell it; empty where
// the system does not say.
QString RunningProgramFile();

// On Windows, LibreOffice's soffice.exe as its installer registered it (App Paths) or in its usual
// folders; empty where there is none, and always elsewhere (there it is found on the PATH).
QString InstalledOfficeProgram();

} // namespace zz::platform
