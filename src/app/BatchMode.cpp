#include "app/BatchMode.h"

#include "app/ConversionRun.h"
#include "app/FileSetSaver.h"
#include "import/ImportReporter.h"
#include "import/MappingFile.h"
#include "support/Error.h"
#include "support/Log.h"
#include "zurezere/TextShaping.h"

#include <exception>
#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr qsizetype MaxValueLength = 255;

// Upper-cases the letters a to z only, as the names are compared.
QString AsciiUpper(QStringView text)
{
    QString result = text.toString();
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return result;
}

} // namespace

BatchMode::BatchMode(ConversionRun& run, const SettingsValues& settings) : m_run(run), m_settings(settings)
{
    const QString started = QCoreApplication::instance() ? QCoreApplication::arguments().value(0) : QString();
    m_programName = started.isEmpty() ? u"zurezere"_s : QFileInfo(started).fileName();
}

QString BatchMode::GetCommandLineValue(const QStringList& arguments, const QString& name)
{
    const QString wanted = AsciiUpper(name);
    for (const QString& argument : arguments) {
        if (AsciiUpper(QStringView(argument).left(wanted.size())) == wanted)
            return Trim(argument.mid(wanted.size(), MaxValueLength));
    }
    return QString();
}

void BatchMode::setArguments(const QStringList& arguments)
{
    m_arguments = arguments;
    RunValues& values = m_run.values();
    values.InFile = GetCommandLineValue(arguments, u"InFile="_s);
    m_run.standing().OutDir = GetCommandLineValue(arguments, u"OutDir="_s);
    m_run.standing().MapFile = GetCommandLineValue(arguments, u"MapFile="_s);
    if (values.InFile.isEmpty() && !arguments.isEmpty())
        values.InFile = arguments.first();
}

void BatchMode::setInFile(const QString& path)
{
    m_run.values().InFile = path;
}

void BatchMode::setOutDir(const QString& path)
{
    m_run.standing().OutDir = path;
}

void BatchMode::setMapFile(const QString& path)
{
    m_run.standing().MapFile = path;
}

QString BatchMode::usageText() const
{
    const RunValues& values = m_run.values();
    const StandingValues& standing = m_run.standing();
    return QStringList{
        // kept as designed: original text
        u"Falsche Commandline Parameter!"_s,
        u"Format:"_s,
        u" "_s + m_programName +
            u" InFile=<ExcelDatei> [OutDir=<Ausgabeverzeichnis>] [MapFile=<Feldmappingdatei>] "_s,
        u" InFile="_s + values.InFile,
        u" OutDir="_s + standing.OutDir,
        u" MapFile="_s + standing.MapFile}
        .join(u'\n');
}

void BatchMode::ShowCommandLineUsage()
{
    m_run.reporter().showMessage(usageText());
}

BatchMode::Status BatchMode::run()
{
    RunValues& values = m_run.values();
    try {
        if (values.InFile.isEmpty() || !QFileInfo(values.InFile).isFile()) {
            ShowCommandLineUsage();
            return Usage;
        }
        StandingValues& standing = m_run.standing();
        if (standing.OutDir.isEmpty())
            standing.OutDir = values.InFile + u".zurezere"_s;

        // The run finds the mapping file beside the workbook when none was named.
        const QString outDir = standing.OutDir;
        m_run.reporter().setWorkbook(values.InFile);
        m_run.StartConversion(values.InFile, m_settings);
        if (!m_run.saveEnabled()) {
            // A rejected table leaves nothing to save: a data set already in the folder stays
            // whole instead of being replaced by header-only files.
            WriteLog(u"Batch: nichts gespeichert in "_s + outDir, 1);
            return Rejected;
        }
        FileSetSaver saver(values, m_run.views(), m_settings, m_run.reporter());
        saver.SaveZurezereFiles(outDir);
        return Saved;
    } catch (const MappingFileError& error) {
        // Not the spreadsheet application's fault: the message names the file and the cause.
        WriteLog(u"Batch: "_s + error.message(), 1);
        m_run.reporter().showMessage(error.message());
    } catch (const Error& error) {
        WriteLog(u"Batch: "_s + error.message(), 1);
        m_run.reporter().showMessage(u"Excel konnte nicht gestartet werden!\n"_s + error.message());
    } catch (const std::exception& error) {
        const QString cause = QString::fromLocal8Bit(error.what());
        WriteLog(u"Batch: "_s + cause, 1);
        m_run.reporter().showMessage(u"Excel konnte nicht gestartet werden!\n"_s + cause);
    }
    return Failed;
}

bool BatchMode::IsHeadless(const QProcessEnvironment& environment)
{
    if (environment.value(u"QT_QPA_PLATFORM"_s).startsWith(u"offscreen"_s))
        return true;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return environment.value(u"DISPLAY"_s).isEmpty() && environment.value(u"WAYLAND_DISPLAY"_s).isEmpty();
#else
    return false;
#endif
}

} // namespace zz
