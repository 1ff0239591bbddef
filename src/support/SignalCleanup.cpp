#include "support/SignalCleanup.h"

#include "support/Platform.h"
#include "support/ThreadStart.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <system_error>
#include <thread>
#include <variant>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// How long the cleanup waits for a killed process group to be gone before it removes the folders
// the group may still write into.
constexpr int GroupEndMs = 3000;

using Cleanup = std::variant<QString, std::int64_t>; // a path to remove, or a process group

// The registered cleanups, by registration order. The mutex is held while they run on a signal,
// and never let go after that: whatever would change them, or end main, then waits for the end.
struct Registry {
    std::mutex mutex;
    std::map<std::uint64_t, Cleanup> cleanups;
    std::uint64_t next = 1;
    bool ended = false; // main has ended: a signal ends the process at once
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry(); // never destroyed: the thread may outlive main
    return *registry;
}

std::uint64_t Register(Cleanup cleanup)
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const std::uint64_t id = registry.next++;
    registry.cleanups.emplace(id, std::move(cleanup));
    return id;
}

void RemovePathNow(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// The process groups first (they may still write into the folders), then the paths, the latest
// first. The registry's mutex is held.
void RunCleanups(Registry& registry)
{
    for (const auto& [id, cleanup] : registry.cleanups)
        if (const auto* group = std::get_if<std::int64_t>(&cleanup))
            platform::KillProcessGroup(*group, GroupEndMs);
    for (auto it = registry.cleanups.rbegin(); it != registry.cleanups.rend(); ++it)
        if (const auto* path = std::get_if<QString>(&it->second))
            RemovePathNow(*path);
    registry.cleanups.clear();
}

void CleanUpOnSignals()
{
    const int signal = platform::WaitForEndSignal();
    if (signal == 0)
        return;
    Registry& registry = TheRegistry();
    registry.mutex.lock(); // kept: nothing changes or ends the process normally from here on
    if (!registry.ended)
        RunCleanups(registry);
    std::_Exit(128 + signal);
}

QString ProgramName()
{
    return u"zurezere"_s;
}

} // namespace

void StartSignalCleanup()
{
    if (!platform::HoldEndSignals())
        return;
    std::thread cleanup = StartHelperThread(CleanUpOnSignals);
    if (cleanup.joinable())
        cleanup.detach();
    else // without the thread the signals would stay held back: they end the process as always
        platform::ReleaseEndSignals();
}

void EndSignalCleanup()
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.ended = true;
}

CleanupOnSignal CleanupOnSignal::RemovePath(const QString& path)
{
    return CleanupOnSignal(Register(QFileInfo(path).absoluteFilePath()));
}

CleanupOnSignal CleanupOnSignal::EndProcessGroup(std::int64_t group)
{
    return CleanupOnSignal(Register(group));
}

CleanupOnSignal::CleanupOnSignal(CleanupOnSignal&& other) noexcept : m_id(other.m_id)
{
    other.m_id = 0;
}

CleanupOnSignal& CleanupOnSignal::operator=(CleanupOnSignal&& other) noexcept
{
    if (this != &other) {
        release();
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

CleanupOnSignal::~CleanupOnSignal()
{
    release();
}

void CleanupOnSignal::release()
{
    if (m_id == 0)
        return;
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.cleanups.erase(m_id);
    m_id = 0;
}

QString TemporaryName(const QString& what, bool hidden)
{
    return (hidden ? u"."_s : QString()) + ProgramName() + u'-' +
           QString::number(QCoreApplication::applicationPid()) + u'-' + what;
}

int RemoveLeftovers(const QString& folder)
{
    static const QRegularExpression leftover(u"^\\.?zurezere-([0-9]{1,10})-."_s);
    const qint64 self = QCoreApplication::applicationPid();
    int removed = 0;
    const QStringList entries =
        QDir(folder).entryList({u"zurezere-*"_s, u".zurezere-*"_s},
                               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = leftover.match(entry);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid == self || platform::ProcessExists(pid))
            continue;
        RemovePathNow(QDir(folder).filePath(entry));
        ++removed;
    }
    return removed;
}

void RunSignalCleanupsForTesting()
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    RunCleanups(registry);
}

} // namespace zz
