#pragma once

#include <cstddef>
#include <cstdint>

class QByteArray;
class QString;
class QProcess;

// Every call the program makes into the operating system beyond Qt and the standard library, in
// one place. Each has a plain form, used in the portable build (ZZ_PORTABLE) and on systems
// without the call: the hints do nothing there, and the rest does the same job with Qt and the
// standard library. Nothing here changes a byte the program writes; it changes only how fast
// memory is had and files reach the disk, and which processes a stopped run leaves behind.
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

// Appends `bytes` to the file `path` (created if missing) in one write, so that lines of other
// processes appending to the same file never fall inside it. False when it could not.
bool AppendWhole(const QString& path, const QByteArray& bytes);

// --- Child processes ---

// Starts the process `process` is about to start as the head of a process group of its own, so
// that EndProcessGroup reaches everything it starts in turn. Call before QProcess::start.
void StartInOwnGroup(QProcess& process);

// Kills the whole group of `process` (started with StartInOwnGroup) and waits up to
// `timeoutMs` until none of its processes is left; the process alone where there are no groups.
void EndProcessGroup(QProcess& process, int timeoutMs);

// --- The caller (PlatformWindows.cpp) ---

// On Windows, where the program has no console of its own: attaches it to the console of the
// process that started it (cmd, a .bat file, PowerShell), so that its messages and standard
// streams reach the caller. True when the program was started by a script, that is with a console
// or a redirected standard error to report to, or on a desktop nobody sees (a scheduled task);
// false when it was started from Explorer or a shortcut, and always false elsewhere.
bool AttachCallerConsole();

// The running program's file, absolute, before an application object can tell it; empty where
// the system does not say.
QString RunningProgramFile();

// On Windows, LibreOffice's soffice.exe as its installer registered it (App Paths) or in its usual
// folders; empty where there is none, and always elsewhere (there it is found on the PATH).
QString InstalledOfficeProgram();

} // namespace zz::platform
