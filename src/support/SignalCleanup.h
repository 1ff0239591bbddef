#pragma once

#include <cstdint>
#include <QString>

// What the program leaves behind when a signal ends it (SIGTERM, SIGINT, SIGHUP): nothing. Code
// that starts a helper process or makes a temporary file or folder registers how to undo it for
// as long as it exists; when such a signal comes, one thread of its own ends every registered
// process group, removes every registered path and ends the process with 128 + the signal.
// On Windows the console's events stand for the signals: Ctrl+C ends with 130 as SIGINT does;
// Ctrl+Break, the console closed, logoff and shutdown with 143 as SIGTERM; the process groups
// are LibreOffice's job objects.
// After SIGKILL, which nothing can catch, the next run removes what the dead one left: temporary
// names carry the program's name and process id (TemporaryName), and RemoveLeftovers removes
// such names whose process is gone.
namespace zz {

// Holds the signals back in every thread and starts the thread that takes them. Call first thing
// in main, before any other thread is started. Where the system has no such signals it does
// nothing, and the signals end the process as they always did.
// A child process inherits the held signals: start children with platform::StartInOwnGroup,
// which lets them through again in the child.
void StartSignalCleanup();

// Call when main ends: a signal that came before waits for its cleanup, which ends the process;
// one that comes later ends it at once (the temporary files are already gone).
void EndSignalCleanup();

// One registered cleanup, undone (unregistered) when the object goes; moves, never copies. Safe
// from any thread.
class CleanupOnSignal {
public:
    CleanupOnSignal() = default;
    // Removes the file or the folder (with everything in it) at `path`.
    static CleanupOnSignal RemovePath(const QString& path);
    // Kills the process group headed by `group` (started with platform::StartInOwnGroup) and
    // waits briefly until it is gone; before any path is removed.
    static CleanupOnSignal EndProcessGroup(std::int64_t group);

    CleanupOnSignal(CleanupOnSignal&& other) noexcept;
    CleanupOnSignal& operator=(CleanupOnSignal&& other) noexcept;
    CleanupOnSignal(const CleanupOnSignal&) = delete;
    CleanupOnSignal& operator=(const CleanupOnSignal&) = delete;
    ~CleanupOnSignal();

    // Unregisters now (the path was removed, the process ended).
    void release();

private:
    explicit CleanupOnSignal(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id = 0;
};

// A name for a temporary file or folder of this process: "zurezere-<pid>-<what>" (with a dot
// before it when `hidden`), to which the caller may add "-XXXXXX" for QTemporaryDir.
QString TemporaryName(const QString& what, bool hidden = false);

// Removes from `folder` what a run of ours left there that is gone: every entry named
// "zurezere-<pid>-..." or ".zurezere-<pid>-..." whose process no longer exists. Gives how many.
int RemoveLeftovers(const QString& folder);

// Tests: runs the registered cleanups as a signal would, without ending the process, and forgets
// them.
void RunSignalCleanupsForTesting();

} // namespace zz
