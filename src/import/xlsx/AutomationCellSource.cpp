#include "import/xlsx/AutomationCellSource.h"

#include "support/ErrorCauses.h"
#include "support/Platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

[[noreturn]] void Fail(const QString& shown, const QString& cause)
{
    throw Error(u"Die Arbeitsmappe %1 kann nicht über die Tabellenkalkulation gelesen werden: %2"_s.arg(
        shown, cause));
}

// The application converts almost anything, a text file included; only what can be a workbook
// (a compound file, a zip package, an XML or HTML table) is handed to it.
void CheckLooksLikeWorkbook(const QString& path, const QString& shown)
{
    QFile file(path);
    if (!file.exists())
        Fail(shown, u"Die Datei ist nicht vorhanden."_s);
    if (!file.open(QIODevice::ReadOnly))
        Fail(shown, u"Die Datei kann nicht geöffnet werden (%1)."_s.arg(GermanCauses(file.errorString())));
    QByteArray head = file.read(512);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || head.startsWith("PK\x03\x04"))
        return;
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    if (head.trimmed().startsWith('<'))
        return;
    Fail(shown, u"Die Datei ist keine Arbeitsmappe."_s);
}

// How often the wait for LibreOffice gives the caller a turn.
constexpr int WaitSliceMs = 20;

// Ends LibreOffice and everything it started (it runs as the head of its own process group).
void EndProcessGroup(QProcess& process)
{
    platform::EndProcessGroup(process, 5000);
}

// Kills LibreOffice when the wait ends otherwise than by its own end, however that happens.
class ProcessGroupGuard {
public:
    explicit ProcessGroupGuard(QProcess& process) : m_process(process) {}
    ~ProcessGroupGuard() { EndProcessGroup(m_process); }
    ProcessGroupGuard(const ProcessGroupGuard&) = delete;
    ProcessGroupGuard& operator=(const ProcessGroupGuard&) = delete;

private:
    QProcess& m_process;
};

} // namespace

AutomationCellSource::AutomationCellSource(int timeoutMs) : m_timeoutMs(timeoutMs) {}

AutomationCellSource::~AutomationCellSource() = default;

void AutomationCellSource::setBusyHandler(std::function<void()> handler)
{
    m_busy = handler;
    m_cells.setBusyHandler(std::move(handler));
}

QString AutomationCellSource::program()
{
    const QString named = qEnvironmentVariable("ZUREZERE_SOFFICE");
    if (!named.isEmpty())
        return named;
    const QString onPath = QStandardPaths::findExecutable(u"soffice"_s);
    return onPath.isEmpty() ? platform::InstalledOfficeProgram() : onPath;
}

QString AutomationCellSource::ProfileUrl(const QString& folder)
{
    // QUrl leaves brackets as they are, which a path may not hold.
    return QUrl::fromLocalFile(QDir::fromNativeSeparators(folder))
        .toString(QUrl::FullyEncoded)
        .replace(u'[', u"%5B"_s)
        .replace(u']', u"%5D"_s);
}

void AutomationCellSource::convert(const QString& path, const QString& shown)
{
    const QString soffice = program();
    if (soffice.isEmpty())
        Fail(shown, u"Die Tabellenkalkulation (LibreOffice, Programm \"soffice\") ist nicht installiert."_s);
    // Named after the program file, not the application name (which holds blanks), and this
    // process, so that a later run can tell them from a user's files if this one is killed.
    const QString folders = QDir(QDir::tempPath()).filePath(TemporaryName(u"soffice"_s) + u"-XXXXXX"_s);
    m_profile = std::make_unique<QTemporaryDir>(folders);
    if (m_profile->isValid())
        m_profileCleanup = CleanupOnSignal::RemovePath(m_profile->path());
    m_output = std::make_unique<QTemporaryDir>(folders);
    if (m_output->isValid())
        m_outputCleanup = CleanupOnSignal::RemovePath(m_output->path());
    if (!m_profile->isValid() || !m_output->isValid())
        Fail(shown,
             u"Kein temporärer Ordner für die Umwandlung (%1)."_s.arg(GermanCauses(m_output->errorString())));

    const QString input = QFileInfo(path).absoluteFilePath();
    const QStringList arguments{
        u"-env:UserInstallation="_s + ProfileUrl(m_profile->path()),
        u"--headless"_s,
        u"--invisible"_s,
        u"--norestore"_s,
        u"--nolockcheck"_s,
        u"--nodefault"_s,
        u"--convert-to"_s,
        u"xlsx"_s,
        u"--outdir"_s,
        QDir::toNativeSeparators(m_output->path()),
        QDir::toNativeSeparators(input),
    };
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    platform::StartInOwnGroup(process);
    // Unregistered only after the guard has ended the group.
    CleanupOnSignal groupCleanup;
    const ProcessGroupGuard guard(process);
    process.start(soffice, arguments);
    if (process.processId() > 0)
        groupCleanup = CleanupOnSignal::EndProcessGroup(process.processId());
    if (!process.waitForStarted(30000))
        Fail(shown, u"Die Tabellenkalkulation %1 konnte nicht gestartet werden (%2)."_s.arg(
                        QDir::toNativeSeparators(soffice), GermanCauses(process.errorString())));
    const QString fileName = QFileInfo(input).fileName();
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    // Waiting in slices keeps the window of the caller painted and open to input.
    while (!process.waitForFinished(WaitSliceMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        output += process.readAll(); // a chatty program must not fill its pipe and stop
        if (clock.elapsed() >= m_timeoutMs)
            Fail(shown, u"Die Tabellenkalkulation hat nach %1 Sekunden nicht geantwortet."_s.arg(m_timeoutMs /
                                                                                                 1000));
        if (m_busy)
            m_busy();
        if (m_waitHandler)
            m_waitHandler(u"LibreOffice liest %1 (%2 s)"_s.arg(fileName).arg(clock.elapsed() / 1000));
    }
    output = (output + process.readAll()).trimmed().right(2000);
    if (m_waitHandler)
        m_waitHandler(QString());
    const QString text = QString::fromLocal8Bit(output).right(500);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        Fail(shown,
             u"Die Tabellenkalkulation ist mit Status %1 beendet worden (%2)."_s.arg(process.exitCode())
                 .arg(text));

    const QString converted =
        QDir(m_output->path()).filePath(QFileInfo(input).completeBaseName() + u".xlsx"_s);
    if (!QFileInfo::exists(converted))
        Fail(shown, u"Die Tabellenkalkulation hat keine Datei erzeugt (%1)."_s.arg(text));
    try {
        m_cells.open(converted);
    } catch (const Error& e) {
        Fail(shown, e.message());
    }
}

void AutomationCellSource::open(const QString& path)
{
    close();
    const QString shown = QDir::toNativeSeparators(path);
    try {
        CheckLooksLikeWorkbook(path, shown);
        convert(path, shown);
    } catch (...) {
        close();
        if (m_waitHandler) {
            try {
                m_waitHandler(QString()); // the wait is over, whichever way it ended
            } catch (...) {
                // Already giving up: the first exception is the one that counts.
            }
        }
        throw;
    }
}

QString AutomationCellSource::readCell(int column, int row)
{
    return m_cells.readCell(column, row);
}

void AutomationCellSource::setWantedColumns(const std::vector<int>& columns)
{
    m_cells.setWantedColumns(columns);
}

void AutomationCellSource::forEachCell(
    const std::function<void(int column, int row, const QString& text)>& visit)
{
    m_cells.forEachCell(visit);
}

void AutomationCellSource::close()
{
    m_cells.close();
    m_output.reset();
    m_profile.reset();
    m_outputCleanup.release();
    m_profileCleanup.release();
}

} // namespace zz
