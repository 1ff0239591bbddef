#include "import/xlsx/AutomationCellSource.h"

#include <QDir>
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
        Fail(shown, u"Die Datei kann nicht geöffnet werden (%1)."_s.arg(file.errorString()));
    QByteArray head = file.read(512);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || head.startsWith("PK\x03\x04"))
        return;
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    if (head.trimmed().startsWith('<'))
        return;
    Fail(shown, u"Die Datei ist keine Arbeitsmappe."_s);
}

} // namespace

AutomationCellSource::AutomationCellSource(int timeoutMs) : m_timeoutMs(timeoutMs) {}

AutomationCellSource::~AutomationCellSource() = default;

QString AutomationCellSource::program()
{
    const QString named = qEnvironmentVariable("ZUREZERE_SOFFICE");
    if (!named.isEmpty())
        return named;
    return QStandardPaths::findExecutable(u"soffice"_s);
}

void AutomationCellSource::convert(const QString& path, const QString& shown)
{
    const QString soffice = program();
    if (soffice.isEmpty())
        Fail(shown, u"Die Tabellenkalkulation (LibreOffice, Programm \"soffice\") ist nicht installiert."_s);
    m_profile = std::make_unique<QTemporaryDir>();
    m_output = std::make_unique<QTemporaryDir>();
    if (!m_profile->isValid() || !m_output->isValid())
        Fail(shown, u"Kein temporärer Ordner für die Umwandlung (%1)."_s.arg(m_output->errorString()));

    const QString input = QFileInfo(path).absoluteFilePath();
    const QStringList arguments{
        u"-env:UserInstallation="_s + QUrl::fromLocalFile(m_profile->path()).toString(),
        u"--headless"_s,
        u"--invisible"_s,
        u"--norestore"_s,
        u"--nolockcheck"_s,
        u"--nodefault"_s,
        u"--convert-to"_s,
        u"xlsx"_s,
        u"--outdir"_s,
        m_output->path(),
        input,
    };
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice, arguments);
    if (!process.waitForStarted(30000))
        Fail(shown, u"Die Tabellenkalkulation %1 konnte nicht gestartet werden (%2)."_s.arg(
                        soffice, process.errorString()));
    if (!process.waitForFinished(m_timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        Fail(shown,
             u"Die Tabellenkalkulation hat nach %1 Sekunden nicht geantwortet."_s.arg(m_timeoutMs / 1000));
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed().right(500);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        Fail(shown,
             u"Die Tabellenkalkulation ist mit Status %1 beendet worden (%2)."_s.arg(process.exitCode())
                 .arg(output));

    const QString converted =
        QDir(m_output->path()).filePath(QFileInfo(input).completeBaseName() + u".xlsx"_s);
    if (!QFileInfo::exists(converted))
        Fail(shown, u"Die Tabellenkalkulation hat keine Datei erzeugt (%1)."_s.arg(output));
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
}

} // namespace zz
