#include "app/ConversionRun.h"

#include "import/ColumnMapping.h"
#include "import/ImportReporter.h"
#include "import/IniFile.h"
#include "import/xls/XlsCellSource.h"
#include "support/Locale.h"
#include "support/Log.h"
#include "zurezere/ArticleConverter.h"
#include "zurezere/Records.h"
#include "zurezere/TextShaping.h"

#include <limits>
#include <QElapsedTimer>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The extension of the file name from its last dot, dot included; empty without a dot.
QString Extension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

ConversionRun::ConversionRun(ImportReporter& reporter) : m_reporter(reporter) {}

void ConversionRun::setSaveEnabled(bool enabled)
{
    m_saveEnabled = enabled;
    if (m_saveEnabledHandler)
        m_saveEnabledHandler(enabled);
}

void ConversionRun::StartConversion(const QString& path, const SettingsValues& settings)
{
    m_values.InFile = path;
    const DecimalSeparatorSnapshot separator;
    StartProfiler(u"Starte Konverter"_s, 1);
    QElapsedTimer clock;
    clock.start();

    ResetConversion(settings);
    // An .xls goes to our .xls reader; one that it does not take (no compound file) to LibreOffice.
    // The error view names the reader of every .xls.
    if (Extension(path).toUpper() == ".XLS"_L1 && UseInternalReader() && XlsCellSource::Takes(path)) {
        m_views.RichEdit_Error.append(u"Hinweis: XLS-Datei, gelesen mit dem internen XLS-Reader"_s);
    } else if (Extension(path).toUpper() == ".XLS"_L1) {
        if (UseInternalReader())
            m_views.RichEdit_Error.append(u"XLS nur mit EXCEL lesbar!, Schalte Auf EXCEL-Modus um"_s);
        m_views.RichEdit_Error.append(u"Hinweis: XLS-Datei, gelesen über LibreOffice"_s);
        SetUseInternalReader(false); // for this run only; the next reset takes the settings again
    } else if (UseInternalReader() && Extension(path).toUpper() == ".ODS"_L1) {
        // An OpenDocument spreadsheet is no Office Open XML package: LibreOffice reads it.
        WriteLog(u"ODS: lese über LibreOffice"_s, 1);
        SetUseInternalReader(false);
    }
    m_reporter.setStatusText(1, u"Tabelle: "_s + path);
    m_reporter.setStatusText(0, QString());

    RunContext run{m_values, m_views, settings, m_reporter};
    WriteVorlaufsatz(run, m_today());
    ReadStaticValues(m_values.MapFile);
    m_reporter.processEvents();

    m_values.ArticleCount = 0;
    const std::int32_t result = ReadArtikelFromExcel(
        path, m_views.RichEdit_Error, run.settings.CB_NOWRAP,
        [&run](const TMaterial& article) { ConvertArticle(run, article); }, m_reporter, m_cellSources);
    // kept as designed: original text
    StopProfiler(u"Koverter fertig"_s);

    const qint64 elapsed = clock.elapsed();
    m_reporter.setStatusText(0, QString::number(elapsed) + u"ms  "_s + m_reporter.statusText(0));
    if (result != 0)
        m_reporter.showMessage(u"Fehler beim Konvertieren"_s);
    else
        setSaveEnabled(true);
}

void ConversionRun::ResetConversion(const SettingsValues& settings)
{
    setSaveEnabled(false);
    m_views.Data.clear();
    m_views.Waren.clear();
    m_views.Rabatte.clear();
    m_views.Preise.clear();
    m_views.RichEdit_Error.clear();

    LineList& errors = m_views.RichEdit_Error;
    errors.append(u"Info DecimalSeparator: "_s + DecimalSeparator());
    if (!settings.CheckBoxUmlaute)
        errors.append(u"Hinweis: ZUREZERE konformes öäüß ausgeschaltet"_s);
    if (settings.CB_NOWRAP)
        errors.append(u"Hinweis: ZUREZERE konformer Zeilenumbruch ausgeschaltet"_s);
    if (settings.CB1InternenExcelReader) {
        errors.append(u"Hinweis: Interner EXCEL-Reader"_s);
        SetUseInternalReader(true);
    } else {
        errors.append(u"Hinweis: MS-EXCEL"_s);
        SetUseInternalReader(false);
    }
}

void ConversionRun::ReadStaticValues(const QString& mapFile)
{
    if (mapFile.isEmpty())
        return;
    if (!QFileInfo(mapFile).isFile()) {
        WriteLog(u"Mappingfile File not found: "_s + mapFile, 1);
        return;
    }
    {
        const IniFile ini(mapFile);
        WriteLog(u"Lese Mappingfile"_s + mapFile, 1);
        const QString section = u"Static"_s;
        auto read = [&](const QString& key, QString& value) { value = Trim(ini.value(section, key, value)); };
        read(u"Hauptwarengruppe"_s, m_values.Hauptwarengruppe);
        read(u"WarengruppenBezeichnung"_s, m_values.WarengruppenBezeichnung);
        read(u"Waehrung"_s, m_values.Waehrung);
        read(u"Mengeneinheit"_s, m_values.Mengeneinheit);
        // A 32-bit whole number; anything else counts as absent.
        std::int64_t faktor = ini.wholeNumber(section, u"FaktorLP100"_s).value_or(100);
        if (faktor < std::numeric_limits<std::int32_t>::min() ||
            faktor > std::numeric_limits<std::int32_t>::max())
            faktor = 100;
        m_values.FaktorLP100 = static_cast<double>(faktor) / 100.0;
    }
    ReadColumnMapping(mapFile);
}

} // namespace zz
