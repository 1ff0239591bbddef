// The Windows forms of the calls in Platform.h that Windows does differently, and the calls only
// Windows needs (the caller's console, the office program's registration). Elsewhere the calls
// only Windows needs have their plain forms here too.
#include "support/Platform.h"

#include <QString>

#ifdef Q_OS_WIN

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <map>
#include <mutex>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <string>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "support/SystemErrorText.h"

#include <windows.h>
#undef ReplaceFile // ReplaceFileW there; ours is platform::ReplaceFile

using namespace Qt::StringLiterals;

namespace zz::platform {

// --- Files ---

namespace {

// The path as the system's calls take it: backslashes, and the prefix for long paths beyond
// MAX_PATH (drive letters and UNC paths alike), as Qt gives its own calls.
std::wstring NativePath(const QString& path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(u"\\\\?\\"_s))
        native = native.startsWith(u"\\\\"_s) ? u"\\\\?\\UNC\\"_s + native.mid(2) : u"\\\\?\\"_s + native;
    return native.toStdWString();
}

// Windows 10's removal with POSIX semantics (the name goes at once), which MinGW's headers give
// only for a later _WIN32_WINNT than Qt's.
constexpr auto DispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21); // FileDispositionInfoEx
struct DispositionEx {
    DWORD flags;
};
constexpr DWORD DispositionDelete = 0x1;
constexpr DWORD DispositionPosixSemantics = 0x2;

HANDLE SystemHandle(int handle)
{
    return handle < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(handle));
}

} // namespace

int SyncFile(int handle)
{
    const HANDLE file = SystemHandle(handle);
    if (file == INVALID_HANDLE_VALUE)
        return EBADF;
    if (FlushFileBuffers(file))
        return 0;
    DWORD failure = GetLastError();
    if (failure == ERROR_ACCESS_DENIED) {
        // A handle opened for reading: Windows flushes a file only through one that may write.
        const HANDLE writable =
            ReOpenFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
        if (writable != INVALID_HANDLE_VALUE) {
            const bool flushed = FlushFileBuffers(writable);
            failure = flushed ? ERROR_SUCCESS : GetLastError();
            CloseHandle(writable);
            if (flushed)
                return 0;
        }
    }
    return WindowsError(failure);
}

int LastFileError(int errnoValue)
{
    if (errnoValue != 0)
        return errnoValue;
    const DWORD code = GetLastError();
    return code != ERROR_SUCCESS ? WindowsError(code) : 0;
}

void ClearFileError()
{
    errno = 0;
    SetLastError(ERROR_SUCCESS);
}

void SyncFolder(const QString&)
{
    // Windows cannot sync a folder's entries on their own: the renames of a save are made with
    // MOVEFILE_WRITE_THROUGH, which returns only once each is on the disk, and NTFS journals
    // every change of a folder. Nothing is left to do here.
}

int ReplaceFile(const QString& from, const QString& to)
{
    // One rename that replaces what stands under `to` (a file, or a link itself, never what it
    // points to): the name never stands for nothing. Write-through: it returns once the rename
    // is on the disk.
    if (MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return WindowsError(GetLastError());
}

int LockFile(const QString& path, int& error)
{
    const std::wstring name = NativePath(path);
    for (;;) {
        error = 0;
        // The name itself when it is a link (never what it points to); shared, so that the next
        // save can open it and try the lock while this one holds it.
        const HANDLE file =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD failure = GetLastError();
            // The holder before us removed the file and has not closed it yet: the name is free
            // in a moment. A file that is really closed to us shows its attributes.
            if ((failure == ERROR_ACCESS_DENIED || failure == ERROR_DELETE_PENDING) &&
                GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
                const DWORD again = GetLastError();
                if (again == ERROR_FILE_NOT_FOUND)
                    continue;
                if (again == ERROR_ACCESS_DENIED || again == ERROR_DELETE_PENDING)
                    return -1;
            }
            error = WindowsError(failure);
            return -1;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(file, &info) &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            CloseHandle(file);
            error = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : ELOOP;
            return -1;
        }
        OVERLAPPED whole{};
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                        &whole)) {
            const DWORD failure = GetLastError();
            CloseHandle(file);
            error =
                failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING ? 0 : WindowsError(failure);
            return -1;
        }
        // The holder before us removes the file before it frees the lock: a lock on a file that
        // is on its way out is no lock. Try the name again.
        FILE_STANDARD_INFO standard{};
        if (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
            standard.DeletePending) {
            CloseHandle(file);
            continue;
        }
        const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR);
        if (handle < 0) {
            CloseHandle(file);
            error = EMFILE;
        }
        return handle;
    }
}

void UnlockFile(const QString&, int handle)
{
    const HANDLE file = SystemHandle(handle);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // Removed while still locked, as on Linux. Where the system can, the name goes at once
    // (POSIX semantics); otherwise when the last handle closes, and whoever opened it meanwhile
    // sees the removal and tries again.
    DispositionEx posix{DispositionDelete | DispositionPosixSemantics};
    if (!SetFileInformationByHandle(file, DispositionInfoEx, &posix, sizeof posix)) {
        FILE_DISPOSITION_INFO plain{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &plain, sizeof plain);
    }
    _close(handle); // closes the system's handle too, and frees the lock
}

bool AppendWhole(const QString& path, const QByteArray& bytes)
{
    // A handle with the right to append and nothing else: each write goes to the end of the file
    // as one piece, whatever other processes append meanwhile.
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
                    written == DWORD(bytes.size());
    CloseHandle(file);
    return ok;
}

// --- Child processes ---

namespace {

// The job of every child started with StartInOwnGroup, by the child's process id, for the signal
// cleanup (KillProcessGroup), which knows the id only. Never destroyed: that thread may outlive
// main.
struct JobTable {
    std::mutex mutex;
    std::map<DWORD, HANDLE> jobs;
};

JobTable& Jobs()
{
    static JobTable* table = new JobTable();
    return *table;
}

// The job object of a child process: LibreOffice's soffice.exe starts soffice.bin, which may
// start further helpers; all of them are in the job and end with it. Closing the last handle of
// a job with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE ends its processes, so a child never outlives the
// QProcess it belongs to.
class ChildJob : public QObject {
public:
    explicit ChildJob(QProcess& process) : QObject(&process)
    {
        setObjectName(u"zz-child-job"_s);
        m_job = CreateJobObjectW(nullptr, nullptr);
        if (m_job != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
    }
    ~ChildJob() override
    {
        if (m_job == nullptr)
            return;
        if (m_process != 0) {
            const std::lock_guard lock(Jobs().mutex);
            Jobs().jobs.erase(m_process);
        }
        CloseHandle(m_job);
    }
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;

    HANDLE job() const { return m_job; }
    PROCESS_INFORMATION* started = nullptr;

    // The child has joined the job: KillProcessGroup finds it by the child's id from now on.
    void joined(DWORD process)
    {
        const std::lock_guard lock(Jobs().mutex);
        if (m_process != 0)
            Jobs().jobs.erase(m_process);
        m_process = process;
        Jobs().jobs[process] = m_job;
    }

private:
    HANDLE m_job = nullptr;
    DWORD m_process = 0;
};

ChildJob* JobOf(QProcess& process)
{
    return process.findChild<ChildJob*>(u"zz-child-job"_s, Qt::FindDirectChildrenOnly);
}

// Processes of the job still running.
DWORD ActiveProcesses(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr))
        return 0;
    return accounting.ActiveProcesses;
}

} // namespace

void StartInOwnGroup(QProcess& process)
{
    auto* holder = new ChildJob(process);
    if (holder->job() == nullptr)
        return;
    // The child starts suspended, joins the job before it runs a single instruction (so nothing
    // it starts can escape), and is then let go.
    process.setCreateProcessArgumentsModifier([holder](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_SUSPENDED;
        holder->started = arguments->processInformation;
    });
    QObject::connect(&process, &QProcess::stateChanged, holder, [holder](QProcess::ProcessState state) {
        if (state != QProcess::Running || holder->started == nullptr)
            return;
        PROCESS_INFORMATION* started = holder->started;
        holder->started = nullptr;
        if (AssignProcessToJobObject(holder->job(), started->hProcess))
            holder->joined(started->dwProcessId);
        ResumeThread(started->hThread);
    });
    // A start that fails leaves no suspended process to resume.
    QObject::connect(&process, &QProcess::errorOccurred, holder, [holder](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            holder->started = nullptr;
    });
}

void EndProcessGroup(QProcess& process, int timeoutMs)
{
    ChildJob* holder = JobOf(process);
    if (holder == nullptr || holder->job() == nullptr) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(timeoutMs);
        }
        return;
    }
    const QDeadlineTimer deadline(timeoutMs);
    TerminateJobObject(holder->job(), 1);
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(timeoutMs);
    while (ActiveProcesses(holder->job()) > 0 && !deadline.hasExpired())
        QThread::msleep(10);
}

void KillProcessGroup(std::int64_t group, int timeoutMs)
{
    if (group <= 0 || group > std::int64_t(MAXDWORD))
        return;
    const QDeadlineTimer deadline(timeoutMs);
    JobTable& table = Jobs();
    // Held while the job ends, so that its handle stays open until then.
    const std::lock_guard lock(table.mutex);
    const auto it = table.jobs.find(DWORD(group));
    if (it != table.jobs.end()) {
        TerminateJobObject(it->second, 1);
        while (ActiveProcesses(it->second) > 0 && !deadline.hasExpired())
            Sleep(10);
        return;
    }
    // A child that is in no job of ours: that process alone.
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(group));
    if (process == nullptr)
        return;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, DWORD(std::max<qint64>(deadline.remainingTime(), 0)));
    CloseHandle(process);
}

bool ProcessExists(std::int64_t pid)
{
    if (pid <= 0 || pid > std::int64_t(MAXDWORD))
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process; denied: it exists
    // An ended process stays while someone holds a handle of it; it is still ended. An exit code
    // that happens to be STILL_ACTIVE is told apart by waiting on the process, where allowed.
    DWORD code = 0;
    bool alive = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    if (alive && (process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid))) != nullptr) {
        alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        CloseHandle(process);
    }
    return alive;
}

// --- The console's end events (Ctrl+C, Ctrl+Break, its window closed, logoff, shutdown) ---

namespace {

HANDLE g_endEvent = nullptr;
std::atomic<int> g_endSignal{0};

// On a thread of the system's own. The signal of Linux that does the same: Ctrl+C is SIGINT;
// Ctrl+Break, the console closed, logoff and shutdown end the program as SIGTERM does.
BOOL WINAPI OnConsoleEnd(DWORD event)
{
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT:
        signal = SIGINT;
        break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signal = SIGTERM;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    g_endSignal.compare_exchange_strong(none, signal);
    SetEvent(g_endEvent);
    // The cleanup ends the process. Returning would end it at once (the console closed, logoff,
    // shutdown) or let it go on (Ctrl+C handled); the system waits a few seconds for this
    // thread before it ends the process itself.
    Sleep(INFINITE);
    return TRUE;
}

} // namespace

bool HoldEndSignals()
{
    if (g_endEvent == nullptr)
        g_endEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_endEvent == nullptr)
        return false;
    return SetConsoleCtrlHandler(OnConsoleEnd, TRUE) != 0;
}

void ReleaseEndSignals()
{
    SetConsoleCtrlHandler(OnConsoleEnd, FALSE);
}

int WaitForEndSignal()
{
    if (g_endEvent == nullptr || WaitForSingleObject(g_endEvent, INFINITE) != WAIT_OBJECT_0)
        return 0;
    return g_endSignal.load();
}

// --- The caller ---

namespace {

bool IsStream(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A desktop the user sees: false for a task the scheduler runs whether the user is logged on or
// not, and for a service.
bool InteractiveStation()
{
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr))
        return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// The code page of a redirected stream's bytes: the console's, else the OEM code page.
UINT StreamCodePage()
{
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : GetOEMCP();
}

} // namespace

QByteArray StreamBytes(const QString& text)
{
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const UINT codePage = StreamCodePage();
    const int size = WideCharToMultiByte(codePage, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(qsizetype(size > 0 ? size : 0), Qt::Uninitialized);
    if (size > 0)
        WideCharToMultiByte(codePage, 0, wide, int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

QString StreamText(const QByteArray& bytes)
{
    const UINT codePage = StreamCodePage();
    const int size = MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString text(qsizetype(size > 0 ? size : 0), Qt::Uninitialized);
    if (size > 0)
        MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()),
                            reinterpret_cast<wchar_t*>(text.data()), size);
    return text;
}

void WriteText(std::FILE* stream, const QString& text)
{
    std::fflush(stream);
    const int descriptor = _fileno(stream);
    const auto handle = descriptor < 0 ? INVALID_HANDLE_VALUE : HANDLE(_get_osfhandle(descriptor));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // A console shows every character, whatever its code page; LF moves to the next line.
        const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
        for (qsizetype done = 0; done < text.size();) {
            DWORD written = 0;
            const DWORD part = DWORD(std::min<qsizetype>(text.size() - done, 8192));
            if (!WriteConsoleW(handle, wide + done, part, &written, nullptr) || written == 0)
                break;
            done += qsizetype(written);
        }
        return;
    }
    const QByteArray bytes = StreamBytes(text);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool AttachCallerConsole()
{
    static const bool attached = [] {
        const bool redirected = IsStream(STD_ERROR_HANDLE);
        bool console = false;
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            console = true;
            // Streams the caller redirected stay as they are; the others go to its console.
            if (!IsStream(STD_OUTPUT_HANDLE) || _fileno(stdout) < 0)
                std::freopen("CONOUT$", "w", stdout);
            if (!redirected || _fileno(stderr) < 0)
                std::freopen("CONOUT$", "w", stderr);
        }
        return console || redirected || !InteractiveStation();
    }();
    return attached;
}

QString RunningProgramFile()
{
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    if (length == 0 || length >= std::size(path))
        return QString();
    return QDir::fromNativeSeparators(QString::fromWCharArray(path, qsizetype(length)));
}

// --- The office program ---

QString InstalledOfficeProgram()
{
    // Registered by LibreOffice's installer for the system or for the user alone.
    for (const QString& key :
         {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\soffice.exe"_s,
          u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\soffice.exe"_s}) {
        const QSettings paths(key, QSettings::NativeFormat);
        const QString program = paths.value(u"Default"_s).toString().remove(u'"');
        if (!program.isEmpty() && QFileInfo(program).isFile())
            return QFileInfo(program).absoluteFilePath();
    }
    // Its usual folders.
    for (const char* variable : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const QString folder = qEnvironmentVariable(variable);
        if (folder.isEmpty())
            continue;
        const QString program = folder + u"/LibreOffice/program/soffice.exe"_s;
        if (QFileInfo(program).isFile())
            return QFileInfo(program).absoluteFilePath();
    }
    return QString();
}

} // namespace zz::platform

#else

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz::platform {

bool AttachCallerConsole()
{
    return false;
}

QString RunningProgramFile()
{
    return QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
}

QString InstalledOfficeProgram()
{
    return QString();
}

QByteArray StreamBytes(const QString& text)
{
    return text.toLocal8Bit();
}

QString StreamText(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes);
}

void WriteText(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = StreamBytes(text);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace zz::platform

#endif
