#include "support/Platform.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>

// The system calls proper. ZZ_PLATFORM_LINUX: the memory and file hints of Linux;
// ZZ_PLATFORM_UNIX: process groups and appending writes of POSIX. The portable build takes
// neither for the hints, and only the process groups, which are what stops LibreOffice's helper
// processes from outliving a stopped run (a port brings its own form, see docs/architecture.md).
#if defined(__linux__) && !defined(ZZ_PORTABLE)
#define ZZ_PLATFORM_LINUX 1
#endif
#if defined(Q_OS_UNIX)
#define ZZ_PLATFORM_UNIX 1
#endif

#ifdef ZZ_PLATFORM_LINUX
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#endif
#ifdef ZZ_PLATFORM_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace zz::platform {

// --- Memory ---

#ifdef ZZ_PLATFORM_LINUX

bool CanPopulatePages()
{
    return true;
}

char* MapAligned(std::size_t size, std::size_t alignment)
{
    if (size > SIZE_MAX - alignment)
        return nullptr;
    // Mapped with `alignment` bytes to spare, then trimmed to an aligned start and end.
    void* mapped =
        mmap(nullptr, size + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::size_t after = alignment - (aligned - start);
    if (after > 0)
        munmap(reinterpret_cast<void*>(aligned + size), after);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
}

void Unmap(char* data, std::size_t size, std::size_t) noexcept
{
    munmap(data, size);
}

void AdviseHugePages(void* data, std::size_t size)
{
    madvise(data, size, MADV_HUGEPAGE);
}

bool PopulatePages(void* data, std::size_t size)
{
    return madvise(data, size, MADV_POPULATE_WRITE) == 0;
}

void LowerThreadPriority()
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

#else

bool CanPopulatePages()
{
    return false;
}

char* MapAligned(std::size_t size, std::size_t alignment)
{
    return static_cast<char*>(::operator new(size, std::align_val_t(alignment), std::nothrow));
}

void Unmap(char* data, std::size_t, std::size_t alignment) noexcept
{
    ::operator delete(data, std::align_val_t(alignment));
}

void AdviseHugePages(void*, std::size_t) {}

bool PopulatePages(void*, std::size_t)
{
    return false;
}

void LowerThreadPriority() {}

#endif

// --- Files ---

#ifdef ZZ_PLATFORM_LINUX

void StartWriteback(int handle, std::int64_t offset, std::int64_t length)
{
    if (handle >= 0)
        sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WRITE);
}

void SyncData(int handle)
{
    if (handle >= 0)
        fdatasync(handle);
}

#else

void StartWriteback(int, std::int64_t, std::int64_t) {}

void SyncData(int) {}

#endif

// A sync is no hint: every Unix build, the portable one too, makes it.
#ifdef ZZ_PLATFORM_UNIX

int SyncFile(int handle)
{
    if (handle < 0)
        return EBADF;
    return fsync(handle) == 0 ? 0 : errno;
}

void SyncFolder(const QString& path)
{
    const int handle = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    fsync(handle);
    close(handle);
}

int ReplaceFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

int LockFile(const QString& path, int& error)
{
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        error = 0;
        const int handle = open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (handle < 0) {
            error = errno;
            return -1;
        }
        if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
            error = errno == EWOULDBLOCK ? 0 : errno;
            close(handle);
            return -1;
        }
        // The holder before us removes the file before it frees the lock: a lock on a file that
        // is no longer under the name is no lock. Try the name again.
        struct stat held {};
        struct stat named {};
        if (fstat(handle, &held) == 0 && stat(name.constData(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return handle;
        close(handle);
    }
}

void UnlockFile(const QString& path, int handle)
{
    if (handle < 0)
        return;
    unlink(QFile::encodeName(path).constData());
    close(handle);
}

#elif !defined(Q_OS_WIN) // Windows: MoveFileEx, FlushFileBuffers, LockFileEx (PlatformWindows.cpp)

int LockFile(const QString&, int& error)
{
    error = 0;
    return 0; // no lock: a port brings its own
}

void UnlockFile(const QString&, int) {}

int ReplaceFile(const QString& from, const QString& to)
{
    // Not in one step: a port brings its own.
    QFile::remove(to);
    return QFile::rename(from, to) ? 0 : EIO;
}

int SyncFile(int)
{
    return 0; // a port brings its own
}

void SyncFolder(const QString&) {}

#endif

#ifndef Q_OS_WIN // Windows: GetLastError too (PlatformWindows.cpp)

int LastFileError(int errnoValue)
{
    return errnoValue;
}

void ClearFileError()
{
    errno = 0;
}

#endif

#if defined(ZZ_PLATFORM_UNIX) && !defined(ZZ_PORTABLE)

bool AppendWhole(const QString& path, const QByteArray& bytes)
{
    // Opened without waiting (a pipe without a reader would hold the open, one with a reader
    // each write), and written only when it is a regular file; then the whole line goes to the
    // system in one write.
    const int handle = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (handle < 0)
        return false;
    struct stat status {};
    bool written = false;
    if (::fstat(handle, &status) == 0 && S_ISREG(status.st_mode)) {
        ssize_t result = 0;
        do {
            result = ::write(handle, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        } while (result < 0 && errno == EINTR);
        written = result == bytes.size();
    }
    ::close(handle);
    return written;
}

#elif !defined(Q_OS_WIN) // Windows: a handle that may only append (PlatformWindows.cpp)

bool AppendWhole(const QString& path, const QByteArray& bytes)
{
    // Only a regular file (or none yet) is opened: a pipe or a device could hold the open.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return false;
    // Opened to append and unbuffered, the whole line goes to the system in one write.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    return file.write(bytes) == bytes.size();
}

#endif

#if defined(ZZ_PLATFORM_UNIX) && !defined(ZZ_PORTABLE)

int MakeFolder(const QString& path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 ? 0 : errno;
}

#else

int MakeFolder(const QString& path)
{
    return QDir().mkdir(path) ? 0 : -1;
}

#endif

// Every Unix build tells pipes and devices apart, the portable one included: a pipe opened in
// the place of a file holds the program.
#ifdef ZZ_PLATFORM_UNIX

PathKind KindOfPath(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    if (S_ISREG(status.st_mode))
        return PathKind::File;
    if (S_ISDIR(status.st_mode))
        return PathKind::Folder;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        return PathKind::Pipe;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return PathKind::Device;
    return PathKind::Other;
}

#else

PathKind KindOfPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return PathKind::Missing;
    if (info.isFile())
        return PathKind::File;
    if (info.isDir())
        return PathKind::Folder;
    return PathKind::Other;
}

#endif

// --- Child processes ---

#ifdef ZZ_PLATFORM_UNIX

namespace {

// True while a process of the group is alive; a zombie left for an absent reaper counts as ended.
bool GroupAlive(pid_t group)
{
    if (::kill(-group, 0) != 0)
        return errno != ESRCH;
#ifdef Q_OS_LINUX
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...; the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z")
            return true;
    }
    return false;
#else
    return true;
#endif
}

} // namespace

void StartInOwnGroup(QProcess& process)
{
    process.setChildProcessModifier([] {
        ::setsid();
        // The child inherits the signals held back for the signal cleanup; it takes them again.
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    });
}

void KillProcessGroup(std::int64_t group, int timeoutMs)
{
    if (group <= 0)
        return;
    ::kill(-static_cast<pid_t>(group), SIGKILL);
    const QDeadlineTimer deadline(timeoutMs);
    while (GroupAlive(static_cast<pid_t>(group)) && !deadline.hasExpired())
        QThread::msleep(10);
}

bool ProcessExists(std::int64_t pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
#ifdef Q_OS_LINUX
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    }
#endif
    return true;
}

bool HoldEndSignals()
{
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGHUP);
    return ::pthread_sigmask(SIG_BLOCK, &held, nullptr) == 0;
}

void ReleaseEndSignals()
{
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGHUP);
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

int WaitForEndSignal()
{
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGHUP);
    int signal = 0;
    return ::sigwait(&held, &signal) == 0 ? signal : 0;
}

void EndProcessGroup(QProcess& process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const auto group = static_cast<pid_t>(process.processId());
    if (group > 0)
        ::kill(-group, SIGKILL);
    process.waitForFinished(timeoutMs);
    const QDeadlineTimer deadline(timeoutMs);
    while (group > 0 && GroupAlive(group) && !deadline.hasExpired())
        QThread::msleep(10);
}

#elif !defined(Q_OS_WIN) // Windows: a job object and the console's control events (PlatformWindows.cpp)

void StartInOwnGroup(QProcess&) {}

void KillProcessGroup(std::int64_t, int) {}

bool ProcessExists(std::int64_t)
{
    return true;
}

bool HoldEndSignals()
{
    return false;
}

void ReleaseEndSignals() {}

int WaitForEndSignal()
{
    return 0;
}

void EndProcessGroup(QProcess& process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(timeoutMs);
}

#endif

} // namespace zz::platform
