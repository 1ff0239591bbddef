#include "support/Platform.h"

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

#ifndef Q_OS_WIN // Windows: a handle that may only append (PlatformWindows.cpp)

bool AppendWhole(const QString& path, const QByteArray& bytes)
{
    // Opened to append and unbuffered, the whole line goes to the system in one write.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    return file.write(bytes) == bytes.size();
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
    process.setChildProcessModifier([] { ::setsid(); });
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

#elif !defined(Q_OS_WIN) // Windows: a job object (PlatformWindows.cpp)

void StartInOwnGroup(QProcess&) {}

void EndProcessGroup(QProcess& process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(timeoutMs);
}

#endif

} // namespace zz::platform
