#include "app/BatchMode.h"

#include "app/ConversionRun.h"
#include "app/FileSetSaver.h"
#include "app/HeadlessReporter.h"
#include "import/ImportReporter.h"
#include "import/MappingFile.h"
#include "support/Error.h"
#include "support/ErrorCauses.h"
#include "support/Log.h"
#include "support/PathProblem.h"
#include "support/Platform.h"
#include "support/SystemErrorText.h"
#include "zurezere/TextShaping.h"

#include <cerrno>
#include <exception>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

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

// Creates the output folder with the folders above it; throws zz::Error naming the folder, the
// one that could not be created in it, and why. Puts the folders it created into `created`, the
// deepest first.
void CreateOutputFolder(const QString& outDir, QStringList& created)
{
    const QString shown = QDir::toNativeSeparators(outDir);
    const auto fail = [&shown](const QString& why) {
        throw Error(u"Der Ausgabeordner %1 kann nicht angelegt werden: %2."_s.arg(shown, why));
    };
    // The folders to create, the deepest first, up to the first that exists.
    QStringList missing;
    QString folder = QDir::cleanPath(QFileInfo(outDir).absoluteFilePath());
    while (platform::KindOfPath(folder) == platform::PathKind::Missing) {
        missing.append(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    if (platform::KindOfPath(folder) != platform::PathKind::Folder) {
        const QString problem = PathProblem(folder);
        fail(problem.isEmpty() ? u"%1 ist eine Datei, kein Ordner"_s.arg(QDir::toNativeSeparators(folder))
                               : problem.chopped(1).replace(u", keine Datei"_s, u", kein Ordner"_s));
    }
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        const int error = platform::MakeFolder(*it);
        // Another run may have made it in the meantime (the plain form gives no cause for that).
        if (error == 0)
            created.prepend(*it);
        if (error == 0 || platform::KindOfPath(*it) == platform::PathKind::Folder)
            continue;
        const QString cause = error < 0 ? u"der Ordner kann nicht angelegt werden"_s : SystemErrorText(error);
        if (*it == QDir::cleanPath(QFileInfo(outDir).absoluteFilePath()))
            fail(cause);
        fail(u"der Ordner %1 darin kann nicht angelegt werden (%2)"_s.arg(QDir::toNativeSeparators(*it),
                                                                          cause));
    }
}

// Removes the folders a batch created that are still empty, the deepest first.
void RemoveEmptyFolders(const QStringList& folders)
{
    for (const QString& folder : folders)
        if (!QDir().rmdir(folder))
            break;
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

QString BatchMode::helpText() const
{
    const QString log =
        LogDirectory().isEmpty()
            ? ChooseLogDirectory(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath(), false)
            : LogDirectory();
    const QString p = m_programName;
    return QStringList{
        u"ZUREZERE 4.0 Konverter: wandelt die Preisliste eines Großhändlers (Excel-Arbeitsmappe,"_s,
        u"OpenDocument-Tabelle oder Textdatei) in einen ZUREZERE-4.0-Datensatz um."_s,
        QString(),
        u"Aufruf:"_s,
        u"  "_s + p + u"                    öffnet das Programmfenster"_s,
        u"  "_s + p + u" --open [DATEI]     öffnet das Programmfenster und darin DATEI"_s,
        u"  "_s + p + u" InFile=<ExcelDatei> [OutDir=<Ausgabeverzeichnis>] [MapFile=<Feldmappingdatei>]"_s,
        u"                              wandelt ohne Rückfrage um und speichert (Stapelbetrieb)"_s,
        u"  "_s + p + u" --help, -h         zeigt diese Hilfe"_s,
        u"  "_s + p + u" --version          zeigt Programmname und Version"_s,
        QString(),
        u"Die drei Argumente des Stapelbetriebs (Groß- und Kleinschreibung der Namen gleich):"_s,
        u"  InFile=<ExcelDatei>          die Preisliste (.xlsx, .xls, .ods, .csv, ...); ohne \"InFile=\""_s,
        u"                               gilt das erste Argument als Datei"_s,
        u"  OutDir=<Ausgabeverzeichnis>  der Ordner für den Datensatz, wird bei Bedarf angelegt;"_s,
        u"                               ohne Angabe \"<ExcelDatei>.zurezere\" neben der Preisliste"_s,
        u"  MapFile=<Feldmappingdatei>   die Feldzuordnung; ohne Angabe \"<ExcelDatei>.txt\", wenn es"_s,
        u"                               sie gibt"_s,
        QString(),
        u"Ohne Anzeige (DISPLAY, WAYLAND_DISPLAY) gehen alle Meldungen auf die Standardfehlerausgabe,"_s,
        u"mit Anzeige zusätzlich in Meldungsfenster."_s,
        QString(),
        u"Rückgabewerte:"_s,
        u"  0    umgewandelt und gespeichert"_s,
        u"  1    Tabelle abgelehnt (\"Fehler beim Konvertieren\"); nichts gespeichert"_s,
        u"  2    falsche Argumente, oder die Preisliste ist keine lesbare Datei"_s,
        u"  3    Lesen oder Speichern fehlgeschlagen (\"Excel konnte nicht gestartet werden!\" und der"_s,
        u"       Grund)"_s,
        u"  128 + Signal   durch ein Signal beendet (130 bei Strg+C, 143 bei SIGTERM)"_s,
        QString(),
        u"Programmprotokoll: "_s +
            (log.isEmpty() ? u"keines (kein beschreibbarer Ordner)"_s
                           : QDir::toNativeSeparators(log) + u"JJJJMM.log, eine Datei je Monat"_s),
    }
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
            // What is wrong first, then how to call the program.
            const QString problem = values.InFile.isEmpty() ? QString() : PathProblem(values.InFile);
            const QString message = problem.isEmpty() ? usageText() : problem + u'\n' + usageText();
            // With a display the box alone would leave a script that started the program blind.
            if (!IsHeadless())
                WriteTerminalMessage(stderr, QString(), message);
            m_run.reporter().showMessage(message);
            return Usage;
        }
        StandingValues& standing = m_run.standing();
        if (standing.OutDir.isEmpty())
            standing.OutDir = values.InFile + u".zurezere"_s;

        // The run finds the mapping file beside the workbook when none was named.
        const QString outDir = standing.OutDir;
        m_run.reporter().setWorkbook(values.InFile);
        // The lines go into the new set as the run converts them: the save starts with the first
        // row and ends after the last. A run that fails or is rejected leaves the folder as it
        // was, a folder created for it included.
        QStringList created;
        bool saved = false;
        const auto removeCreated = qScopeGuard([&] {
            if (!saved)
                RemoveEmptyFolders(created);
        });
        FileSetSaver saver(values, m_run.views(), m_settings, m_run.reporter());
        m_run.StartConversion(values.InFile, m_settings, [&] {
            CreateOutputFolder(outDir, created);
            saver.BeginStreamedSave(outDir);
        });
        if (!m_run.saveEnabled()) {
            // A rejected table leaves nothing to save: a data set already in the folder stays
            // whole instead of being replaced by header-only files.
            WriteLog(u"Batch: nichts gespeichert in "_s + outDir, 1);
            return Rejected;
        }
        saver.FinishStreamedSave();
        saved = true;
        return Saved;
    } catch (const MappingFileError& error) {
        // Not the spreadsheet application's fault: the message names the file and the cause.
        WriteLog(u"Batch: "_s + error.message(), 1);
        m_run.reporter().showMessage(error.message());
    } catch (const Error& error) {
        // The line scripts look for stays; the next one names the file and the cause, in German
        // whatever the locale (the system's and Qt's texts follow it).
        const QString message = GermanCauses(error.message());
        WriteLog(u"Batch: "_s + message, 1);
        m_run.reporter().showMessage(u"Excel konnte nicht gestartet werden!\n"_s + message);
    } catch (const std::exception& error) {
        WriteLog(u"Batch: "_s + QString::fromLocal8Bit(error.what()), 1);
        m_run.reporter().showMessage(u"Excel konnte nicht gestartet werden!\n"_s +
                                     QDir::toNativeSeparators(values.InFile) + u": "_s +
                                     ExceptionCause(error));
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
