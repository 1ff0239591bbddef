#include "app/ConversionRun.h"

#include "import/ColumnMapping.h"
#include "import/ImportReporter.h"
#include "import/xls/XlsCellSource.h"
#include "support/Duration.h"
#include "support/Locale.h"
#include "support/Log.h"
#include "zurezere/ArticleConverter.h"
#include "zurezere/Records.h"
#include "zurezere/TextShaping.h"

#include <QDir>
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

// The error view as the reader and the article conversion write to it: each data row's lines,
// read and converted, are tagged with that row and its article number.
class RowTaggingSink : public LineSink {
public:
    RowTaggingSink(LineList& lines, LineOrigins& origins) : m_lines(lines), m_origins(origins) {}
    ~RowTaggingSink() override { close(); }
    RowTaggingSink(const RowTaggingSink&) = delete;
    RowTaggingSink& operator=(const RowTaggingSink&) = delete;

    void appendLine(const QString& line) override { m_lines.appendLine(line); }
    void appendJoined(std::initializer_list<QStringView> pieces) override { m_lines.appendJoined(pieces); }
    void beginRow(int row) override
    {
        close();
        m_row = row;
        m_from = m_lines.count();
    }
    // The article of the current row; it is read when the row's lines are tagged, before the
    // reader reads the next row into it.
    void setArticle(const TMaterial& article) { m_article = &article; }

private:
    void close()
    {
        if (m_row > 0 && m_article && m_lines.count() > m_from)
            m_origins.tag(m_from, m_lines.count(), m_row, m_article->ArtikelNr.toString());
        m_row = 0;
        m_article = nullptr;
    }

    LineList& m_lines;
    LineOrigins& m_origins;
    int m_row = 0;
    qsizetype m_from = 0;
    const TMaterial* m_article = nullptr;
};

} // namespace

ConversionRun::ConversionRun(ImportReporter& reporter) : m_reporter(reporter) {}

void ConversionRun::setSaveEnabled(bool enabled)
{
    m_saveEnabled = enabled;
    if (m_saveEnabledHandler)
        m_saveEnabledHandler(enabled);
}

void ConversionRun::StartConversion(const QString& path, const SettingsValues& settings,
                                    const std::function<void()>& beginWriting)
{
    const QString workbook = path; // `path` may be a run value, which the next line starts anew
    m_values = RunValues{};
    m_values.InFile = workbook;
    const DecimalSeparatorSnapshot separator;
    StartProfiler(u"Starte Konverter"_s, 1);
    QElapsedTimer clock;
    clock.start();
    const qint64 waitedBefore = m_reporter.userWaitMs();

    ResetConversion(settings);
    // An .xls goes to our .xls reader; one that it does not take (no compound file) to LibreOffice.
    // The error view names the reader of every .xls.
    if (Extension(workbook).toUpper() == ".XLS"_L1 && m_internalReader && XlsCellSource::Takes(workbook)) {
        m_views.RichEdit_Error.append(u"Hinweis: XLS-Datei, gelesen mit dem internen XLS-Reader"_s);
    } else if (Extension(workbook).toUpper() == ".XLS"_L1) {
        if (m_internalReader)
            m_views.RichEdit_Error.append(u"XLS nur mit EXCEL lesbar!, Schalte Auf EXCEL-Modus um"_s);
        m_views.RichEdit_Error.append(u"Hinweis: XLS-Datei, gelesen über LibreOffice"_s);
        m_internalReader = false; // for this run only; the next reset takes the settings again
    }
    const QString table = u"Tabelle: "_s + QDir::toNativeSeparators(workbook);
    m_reporter.setStatusText(1, table);
    m_reporter.setStatusText(0, QString());

    RunContext run{m_values, m_views, settings, m_reporter};
    WriteVorlaufsatz(run, m_today());
    MappingFile mapping;
    try {
        mapping = ReadStaticValues(MappingFileFor(workbook));
    } catch (const MappingFileError& error) {
        m_views.RichEdit_Error.append(error.message());
        throw;
    }
    if (!mapping.path.isEmpty())
        m_reporter.setStatusText(1, table + u" – Mapping-Datei: "_s + QDir::toNativeSeparators(mapping.path));
    m_reporter.processEvents();

    // Writing begins with the first article, or after a table without any: a workbook that
    // cannot be read, or a table the reader rejects, leaves nothing to remove.
    bool writing = !beginWriting;
    const auto beginWritingOnce = [&] {
        if (!writing) {
            writing = true;
            beginWriting();
        }
    };
    m_values.ArticleCount = 0;
    ReaderOptions options;
    options.internalReader = m_internalReader;
    options.cellSources = m_cellSources;
    options.headingRow = mapping.headingRow;
    options.expected = mapping.expectedHeadings();
    options.mapFile = mapping.path;
    RowTaggingSink errors(m_views.RichEdit_Error, m_views.ErrorOrigins);
    const std::int32_t result = ReadArtikelFromExcel(
        workbook, errors, run.settings.CB_NOWRAP,
        [&run, &errors, &beginWritingOnce](const TMaterial& article) {
            beginWritingOnce();
            errors.setArticle(article);
            ConvertArticle(run, article);
        },
        m_reporter, options);
    if (result == 0)
        beginWritingOnce();
    // kept as designed: original text
    StopProfiler(u"Koverter fertig"_s);

    // The run's own time: the minutes a user spends in the field-mapping dialog are not the run's.
    const qint64 elapsed = clock.elapsed() - (m_reporter.userWaitMs() - waitedBefore);
    const QString progress = m_reporter.statusText(0);
    m_reporter.setStatusText(0, ReadableDuration(elapsed) +
                                    (progress.isEmpty() ? QString() : u"  "_s + progress));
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
    m_views.ErrorOrigins.clear();

    LineList& errors = m_views.RichEdit_Error;
    errors.append(u"Info DecimalSeparator: "_s + DecimalSeparator());
    if (!settings.CheckBoxUmlaute)
        errors.append(u"Hinweis: ZUREZERE konformes öäüß ausgeschaltet"_s);
    if (settings.CB_NOWRAP)
        errors.append(u"Hinweis: ZUREZERE konformer Zeilenumbruch ausgeschaltet"_s);
    if (settings.CB1InternenExcelReader) {
        errors.append(u"Hinweis: Interner EXCEL-Reader"_s);
        m_internalReader = true;
    } else {
        errors.append(u"Hinweis: MS-EXCEL"_s);
        m_internalReader = false;
    }
}

MappingFile ConversionRun::ReadStaticValues(const QString& mapFile)
{
    if (mapFile.isEmpty())
        return {};
    MappingFile file;
    try {
        file = ReadMappingFile(mapFile);
    } catch (const MappingFileError& error) {
        WriteLog(error.message(), 1);
        throw;
    }
    WriteLog(u"Lese Mappingfile"_s + mapFile, 1);
    const MappingStatics& statics = file.statics;
    const auto take = [](const std::optional<QString>& value, QString& into) {
        if (value)
            into = *value;
    };
    take(statics.Hauptwarengruppe, m_values.Hauptwarengruppe);
    take(statics.WarengruppenBezeichnung, m_values.WarengruppenBezeichnung);
    take(statics.Waehrung, m_values.Waehrung);
    take(statics.Mengeneinheit, m_values.Mengeneinheit);
    m_values.FaktorLP100 = statics.faktor();
    m_values.MappingFileUsed = mapFile;
    return file;
}

QString ConversionRun::MappingFileFor(const QString& workbook) const
{
    return m_standing.MapFile.isEmpty() ? MappingFileBeside(workbook) : m_standing.MapFile;
}

} // namespace zz
