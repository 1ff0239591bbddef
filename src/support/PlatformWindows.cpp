// The Windows forms of the calls in Platform.h that Windows does differently, and the calls only
// Windows needs (the caller's console, the office program's registration). Elsewhere the calls
// only Windows needs have their plain forms here too.
#include "support/Platform.h"

#include <QString>

#ifdef Q_OS_WIN

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <iterator>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QSettings>
#include <QThread>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using namespace Qt::StringLiterals;

namespace zz::platform {

// --- Files ---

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
        if (m_job != nullptr)
            CloseHandle(m_job);
    }
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;

    HANDLE job() const { return m_job; }
    PROCESS_INFORMATION* started = nullptr;

private:
    HANDLE m_job = nullptr;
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
        AssignProcessToJobObject(holder->job(), started->hProcess);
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
