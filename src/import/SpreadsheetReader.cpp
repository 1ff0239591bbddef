#include "import/SpreadsheetReader.h"

#include "import/CellCleaning.h"
#include "import/ColumnMapping.h"
#include "import/FieldCatalogue.h"
#include "support/Error.h"
#include "support/Log.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The per-row trace is written at this level; the log drops every level above 10, so the
// lines are not even built.
constexpr int RowTraceLevel = 60;
constexpr bool RowTraceWritten = RowTraceLevel <= 10;

// One reader run over an opened cell source.
class ReaderRun {
public:
    ReaderRun(CellSource& source, LineSink& errors, bool keepLineBreaks)
        : m_source(source), m_errors(errors), m_keepLineBreaks(keepLineBreaks)
    {
    }

    SpaltenIndexTable& table() { return m_table; }

    // The cleaned text of field f in row r (1-based); empty when the field has no column or
    // the cell cannot be read. The view stays valid until the next cell is read.
    QStringView ReadCellText(int r, int f, bool keepLineBreaks)
    {
        const std::int32_t c = m_table[f];
        if (c <= 0)
            return {};
        try {
            return CleanCellText(m_source.readCellView(c - 1, r - 1), keepLineBreaks, m_errors, m_cleaned);
        } catch (const WorkbookDamaged&) {
            // A damaged workbook ends the run; taking the empty text would end the rows early
            // and report an incomplete table as read.
            throw;
        } catch (...) {
            return {};
        }
    }

    void ReadArticleRow(int r, TMaterial& m)
    {
        ClearMaterial(m);
        m.ArtikelNr = text(r, FeldArtikelNr);
        m.Bezeichnung1 = text(r, FeldBezeichnung1).toString();
        m.Bezeichnung2 = text(r, FeldBezeichnung2).toString();
        m.WG = text(r, FeldWarengruppe);
        m.WGBezeichnung = text(r, FeldWarengruppenbezeichnung);
        m.Listenpreis = ParseMoney(text(r, FeldListenpreis), m_errors);
        m.Kundenpreis = ParseMoney(text(r, FeldKundenpreis), m_errors);
        m.ME = text(r, FeldMengeneinheit);
        m.VPE = ReadInt64(text(r, FeldVerpackungseinheit), 1);
        m.Langtext = ReadCellText(r, FeldLangtext, m_keepLineBreaks).toString();
        m.EAN = text(r, FeldEAN);
        m.Matchcode = text(r, FeldMatchcode);
        m.HWG = text(r, FeldHauptWarengruppe);
        m.HWGBezeichnung = text(r, FeldHauptWarengruppeBezeichnung);

        // The discount group is read only as a whole.
        if (m_table[FeldRabattgruppe] != 0 && m_table[FeldRabatt] != 0 &&
            m_table[FeldRabattgruppenbezeichnung] != 0) {
            m.Rabattgruppe = text(r, FeldRabattgruppe);
            m.Rabatt = DiscountText(text(r, FeldRabatt));
            m.RabattgruppenBez = text(r, FeldRabattgruppenbezeichnung);
        }
        // A graduated price is read only as a pair of quantity and price.
        for (int k = 1; k <= 5; ++k) {
            const int mengeFeld = 14 + 2 * k;
            const int preisFeld = 15 + 2 * k;
            if (m_table[mengeFeld] == 0 || m_table[preisFeld] == 0)
                continue;
            StaffelSlot& slot = m.Staffel[static_cast<std::size_t>(k - 1)];
            slot.Menge = ReadInt32(text(r, mengeFeld), 0);
            slot.Preis = ParseMoney(text(r, preisFeld), m_errors);
        }
    }

private:
    QStringView text(int r, int f) { return ReadCellText(r, f, false); }

    CellSource& m_source;
    LineSink& m_errors;
    const bool m_keepLineBreaks;
    SpaltenIndexTable m_table{};
    QString m_cleaned; // the text of the last cell when cleaning changed more than its ends
};

// The columns data rows are read from, for a source that keeps only those.
std::vector<int> WantedColumns(const SpaltenIndexTable& table)
{
    std::vector<int> columns;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (table[i] > 0)
            columns.push_back(table[i] - 1);
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

// Closes the workbook however the run ends.
class ClosingGuard {
public:
    explicit ClosingGuard(std::unique_ptr<CellSource>& source) : m_source(source) {}
    ~ClosingGuard()
    {
        WriteLog(u"Close Excel"_s, 1);
        try {
            if (m_source)
                m_source->close();
        } catch (...) {
            // A failure while closing must not hide the outcome of the run.
        }
    }
    ClosingGuard(const ClosingGuard&) = delete;
    ClosingGuard& operator=(const ClosingGuard&) = delete;

private:
    std::unique_ptr<CellSource>& m_source;
};

} // namespace

std::int32_t ReadArtikelFromExcel(const QString& path, LineSink& errors, bool keepLineBreaks,
                                  const ArticleCallback& callback, ImportReporter& reporter,
                                  const ReaderOptions& options)
{
    if (!options.cellSources)
        throw Error(u"Die Tabelle %1 kann nicht gelesen werden: kein Leser gewählt."_s.arg(path));
    WriteLog(u"Open Excel"_s + path, 1);
    std::unique_ptr<CellSource> source;
    const ClosingGuard closing(source);

    const bool internal = options.internalReader;
    source = options.cellSources(internal);
    source->setBusyHandler([&reporter] { reporter.processEvents(); });
    source->open(path);
    WriteLog((internal ? u"Opened internal Excel-Reader:"_s : u"Opened Excel:"_s) + path, 1);

    ReaderRun run(*source, errors, keepLineBreaks);
    HeaderMatch match;
    match.headingRow = options.headingRow;
    match.expected = options.expected;
    match.workbookPath = path;
    match.mapFile = options.mapFile;
    const bool mapped = MapHeaderRow(
        errors, [&source](int row, int column) { return source->readCell(column - 1, row - 1); }, match,
        reporter);
    if (!mapped) {
        errors.appendLine(u"Info Ungültige Tabelle: "_s + path);
        return -1;
    }
    run.table() = match.table;
    source->setWantedColumns(WantedColumns(run.table()));

    // The data rows start right below the heading row; the rows above it are not read.
    TMaterial material;
    int row = match.headingRow + 1;
    bool more = true;
    while (more) {
        if constexpr (RowTraceWritten)
            WriteLog(u"Readline:"_s + QString::number(row), RowTraceLevel);
        errors.beginRow(row);
        run.ReadArticleRow(row, material);
        material.Row = row;
        if constexpr (RowTraceWritten)
            WriteLog(u"Callback:"_s + material.ArtikelNr.toString() + u" - "_s + material.Bezeichnung1,
                     RowTraceLevel);
        if (!material.ArtikelNr.isEmpty())
            callback(material);
        ++row;
        more = !material.ArtikelNr.isEmpty() && !material.Bezeichnung1.isEmpty();
    }
    errors.beginRow(0);
    return 0;
}

} // namespace zz
