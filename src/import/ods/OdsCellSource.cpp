/*
 * Streams the cells of one table out of an OpenDocument spreadsheet, holding one batch of row runs
 * at a time. open checks the archive, settles which table to read and fetches the first row. Cell
 * reads go through cellView to ensureRow, which moves forward with nextRow or starts over with
 * restart when an earlier row is wanted, so reading in ascending row order is the cheap way. All
 * reading state lives in State, and closing the document means dropping it. Damage to the stream
 * is remembered there and reported again on later reads.
 */
#include "import/ods/OdsCellSource.h"

#include "import/ods/OdsContentParser.h"
#include "import/ods/OdsRowFeed.h"
#include "import/xlsx/StreamedCells.h"
#include "import/xlsx/XlsxArchive.h"
#include "import/xlsx/XlsxCellText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

const std::string ContentPart = "content.xml";

// Looks at the first bytes so that the common wrong files get a message the user understands.
void CheckSignature(const QString& path)
{
    // ZIP archives begin with the letters PK.
    QFile file(path);
    if (!ReadFileHead(file, 4).startsWith("PK"))
        throw XlsxFailure(u"Die Datei ist kein OpenDocument-Tabellendokument (kein ZIP-Archiv)."_s);
}

// The name of the table that was active when the document was saved, from settings.xml; empty
// when it names none.
class ActiveTableReader : public XmlGuard {
public:
    using XmlGuard::XmlGuard;

    std::string run(std::string_view bytes)
    {
        XmlParserPtr owner = makeParser();
        XML_SetElementHandler(m_parser, &ActiveTableReader::onStart, &ActiveTableReader::onEnd);
        XML_SetCharacterDataHandler(m_parser, &ActiveTableReader::onText);
        ParseAll(*this, m_parser, ReadFromMemory(bytes));
        return m_name;
    }

private:
    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<ActiveTableReader*>(data);
        if (!self->enter())
            return;
        // The first ActiveTable item wins; once m_found is set, later ones are ignored. LocalName
        // leaves the namespace prefix out of the comparison.
        if (LocalName(name) == "config-item" && !self->m_found) {
            const char* item = Attribute(attributes, "name");
            self->m_collect = item != nullptr && std::string_view(item) == "ActiveTable";
        }
    }
    static void XMLCALL onEnd(void* data, const XML_Char*)
    {
        auto* self = static_cast<ActiveTableReader*>(data);
        self->leave();
        // Any end tag finishes the collecting, and an ActiveTable item without text still counts
        // as found, with an empty name.
        if (self->m_collect) {
            self->m_collect = false;
            self->m_found = true;
        }
    }
    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        auto* self = static_cast<ActiveTableReader*>(data);
        // Expat may deliver one text in several pieces, hence the append. The limit is tested
        // before each piece, so it stops further growth but does not cut the name at exactly 4096
        // bytes.
        if (self->m_collect && self->m_name.size() < 4096)
            self->m_name.append(text, std::size_t(length));
    }

    std::string m_name;
    bool m_collect = false;
    bool m_found = false;
};

// Whether the manifest marks the content part as encrypted (a document saved with a password).
bool ContentEncrypted(const XlsxArchive& archive)
{
    if (archive.find("META-INF/manifest.xml").empty())
        return false;
    std::string manifest;
    try {
        manifest = archive.readAll("META-INF/manifest.xml");
    } catch (const XlsxFailure&) {
        return false; // the manifest is not needed for reading; a damaged one shows nowhere else
    }
    // The quotes are part of the search text, so an embedded object's "Object 1/content.xml" does
    // not match.
    const std::size_t entry = manifest.find("\"content.xml\"");
    if (entry == std::string::npos)
        return false;
    const std::size_t close = manifest.find("file-entry>", entry);
    const std::size_t encryption = manifest.find("encryption-data", entry);
    // The encryption data counts only if it comes before the next "file-entry>" after the name.
    // With the name at 500 and that tag at 900, encryption data at 560 means encrypted, while at
    // 1200 it belongs to another entry.
    return encryption != std::string::npos && (close == std::string::npos || encryption < close);
}

} // namespace

struct OdsCellSource::State {
    explicit State(const QString& path) : path(path) {}

    QString path;
    std::unique_ptr<XlsxArchive> archive;
    std::unique_ptr<OdsRowFeed> feed;
    OdsRowBatch batch;
    std::size_t next = 0; // the run of `batch` after the current one
    OdsTableChoice choice;
    bool chosen = false; // a table was found
    QString sheetName;
    std::vector<char> wanted; // by column; empty: every column is kept
    bool restartPending = false;
    bool ended = false; // the table has no more rows
    int rowStart = 0;   // the run of rows held
    int rowCount = 0;
    QString failure; // damage found while streaming, repeated on every later read

    // The cells of the run taken last, or null when none has been taken since the last restart. At
    // the end of the table this still gives the last run, so cellView looks at `ended` and the row
    // range first.
    const std::vector<OdsCell>* cells() const
    {
        return next > 0 && next <= batch.size ? &batch.runs[next - 1].cells : nullptr;
    }
};

OdsCellSource::OdsCellSource(const XlsxLimits& limits) : m_limits(limits) {}

OdsCellSource::~OdsCellSource() = default;

// Goes by the suffix alone, in upper or lower case; the contents are looked at in open.
bool OdsCellSource::HandlesPath(const QString& path)
{
    return QFileInfo(path).suffix().compare(u"ods"_s, Qt::CaseInsensitive) == 0;
}

void OdsCellSource::open(const QString& path)
{
    // Whatever was open before is given up first, so after a failed open nothing is open, not even
    // the previous document.
    close();
    const QString shown = QDir::toNativeSeparators(path);
    try {
        CheckSignature(path);
        auto state = std::make_unique<State>(path);
        state->archive = std::make_unique<XlsxArchive>(path, m_limits);
        if (state->archive->find(ContentPart).empty())
            throw XlsxFailure(
                u"Der Teil content.xml fehlt; die Datei ist kein vollständiges Tabellendokument."_s);
        // Asked before any part is parsed, so a document with a password gets this message and not
        // a complaint about broken XML.
        if (ContentEncrypted(*state->archive))
            throw XlsxFailure(u"Das Tabellendokument ist mit einem Kennwort geschützt (verschlüsselt)."_s);
        if (!state->archive->find("settings.xml").empty()) {
            ActiveTableReader settings(u"settings.xml"_s, m_limits.maxDepth);
            const std::string active = settings.run(state->archive->readAll("settings.xml"));
            if (!active.empty()) {
                state->choice.by = OdsTableChoice::By::Name;
                state->choice.name = active;
            }
        }
        // restart and ensureRow work on m, so the state moves in before they run; the handlers
        // below take it out again on failure.
        m = std::move(state);
        restart(false);
        // Reading the first row now chooses the table and lets a content part that is no XML
        // at all fail the open.
        ensureRow(0);
        // A table without rows still counts as chosen and opens; only a document in which no table
        // could be chosen fails here.
        if (!m->chosen)
            throw XlsxFailure(u"Das Dokument enthält keine Tabelle."_s);
    } catch (const Error& e) {
        close();
        throw Error(u"Das Tabellendokument %1 kann nicht gelesen werden: %2"_s.arg(shown, e.message()));
    } catch (const std::bad_alloc&) {
        close();
        throw Error(
            u"Das Tabellendokument %1 kann nicht gelesen werden: Der Speicher reicht nicht aus."_s.arg(
                shown));
    }
}

void OdsCellSource::close()
{
    m.reset();
}

QString OdsCellSource::sheetName() const
{
    return m ? m->sheetName : QString();
}

void OdsCellSource::damaged(const QString& cause)
{
    // The first cause is kept, and reads after it throw this same text without touching the stream
    // again.
    if (m->failure.isEmpty())
        m->failure =
            u"Das Tabellendokument %1 ist beschädigt: %2"_s.arg(QDir::toNativeSeparators(m->path), cause);
    throw WorkbookDamaged(m->failure);
}

// Begins the content part again from its first byte, with the table choice kept. An empty column
// filter means every column, which is what unfiltered reading passes on.
void OdsCellSource::restart(bool filtered)
{
    m->feed.reset();
    m->batch = OdsRowBatch();
    m->next = 0;
    m->feed = std::make_unique<OdsRowFeed>(m->archive->open(ContentPart), m->choice,
                                           filtered ? m->wanted : std::vector<char>(), m_limits.maxDepth);
    m->restartPending = false;
    m->ended = false;
    m->rowStart = 0;
    m->rowCount = 0;
}

// Makes the next run of rows the held one, fetching a new batch when the current one is used up;
// false means there are no more rows. If the document ends without a chosen table, the choice
// steps down and the content is read again. The steps go one way only, from name to first visible
// to index 0, so the loop comes to an end.
bool OdsCellSource::nextRow()
{
    for (;;) {
        if (m->next < m->batch.size) {
            noteChosenTable();
            const OdsRowRun& run = m->batch.runs[m->next++];
            m->rowStart = run.start;
            m->rowCount = run.count;
            return true;
        }
        if (m->batch.end) {
            if (m->batch.chosen) {
                // A chosen table without rows gets here with no run handed out, and its name must
                // still be recorded.
                noteChosenTable();
                return false;
            }
            // The active table is not there, or no table is visible: the first visible one,
            // then the first of all.
            if (m->choice.by == OdsTableChoice::By::Name) {
                m->choice.by = OdsTableChoice::By::FirstVisible;
            } else if (m->choice.by == OdsTableChoice::By::FirstVisible && m->batch.tablesSeen > 0) {
                m->choice.by = OdsTableChoice::By::Index;
                m->choice.index = 0;
            } else {
                return false;
            }
            restart(!m->wanted.empty());
            continue;
        }
        if (!m->feed->next(m->batch))
            return false;
        m->next = 0;
    }
}

void OdsCellSource::noteChosenTable()
{
    // Only the first choice is recorded; later restarts come back to the same table through its
    // index.
    if (!m->batch.chosen || m->chosen)
        return;
    m->chosen = true;
    m->sheetName = m->batch.chosenName;
    // From now on the table is found again by its place.
    m->choice.by = OdsTableChoice::By::Index;
    m->choice.index = m->batch.chosenIndex;
}

void OdsCellSource::ensureRow(int row)
{
    // The stream cannot go back, so an earlier row means reading from the top. With a held run of
    // rows 4 to 6, row 6 needs nothing, row 7 reads on and row 3 restarts.
    if (row < m->rowStart || m->restartPending)
        restart(true);
    while (!m->ended && row >= m->rowStart + m->rowCount) {
        if (!nextRow()) {
            m->ended = true;
            // The held range becomes empty and starts just behind the last row. If the last run
            // was rows 4 to 6, rowStart is 7: row 9 is then known to be blank without reading,
            // while row 5 still restarts.
            m->rowStart = m->rowStart + m->rowCount;
            m->rowCount = 0;
        }
    }
}

void OdsCellSource::setWantedColumns(const std::vector<int>& columns)
{
    if (!m)
        return;
    std::vector<char> wanted = WantedColumns(columns, OdsMaxColumns);
    if (wanted == m->wanted)
        return;
    // The row held was read with every column, or with other ones: rows from the next one on
    // keep only these. A column that the held row lacks is read again from the start.
    const bool heldHasAll = m->wanted.empty();
    // If columns 0 and 2 were kept so far, asking for 2 alone is a subset and the running feed is
    // merely narrowed. Asking for 2 and 5 is not, as column 5 was dropped from the rows already
    // read.
    bool subset = true;
    for (std::size_t c = 0; c < wanted.size() && subset && !heldHasAll; ++c)
        subset = !wanted[c] || m->wanted[c];
    m->wanted = std::move(wanted);
    // Nothing is read here; the restart waits for the next ensureRow.
    if (!subset)
        m->restartPending = true;
    else if (m->feed)
        m->feed->narrow(m->wanted);
}

// Positions outside the sheet limits, rows behind the end and cells without an entry all give an
// empty view. The view returned points into the held batch, so it must be used or copied before
// the next read.
QStringView OdsCellSource::cellView(int column, int row)
{
    if (!m || column < 0 || column >= OdsMaxColumns || row < 0 || row >= OdsMaxRows)
        return {};
    if (!m->failure.isEmpty())
        throw WorkbookDamaged(m->failure);
    ReachCell(
        m->wanted, m->restartPending, column, row, [this](int r) { ensureRow(r); },
        [this](const QString& cause) { damaged(cause); });
    if (m->ended || row < m->rowStart || row >= m->rowStart + m->rowCount)
        return {};
    const OdsCell* cell = m->cells() ? FindOdsCell(*m->cells(), column) : nullptr;
    if (cell == nullptr)
        return {};
    // This concerns a single cell and is not stored in m->failure, so other cells can still be
    // read.
    if (!cell->failure.isEmpty())
        throw WorkbookDamaged(u"Das Tabellendokument %1 ist beschädigt: Die Zelle %2 %3."_s.arg(
            QDir::toNativeSeparators(m->path), CellReference(column, row), cell->failure));
    return cell->text;
}

QString OdsCellSource::readCell(int column, int row)
{
    return cellView(column, row).toString();
}

QStringView OdsCellSource::readCellView(int column, int row)
{
    return cellView(column, row);
}

void OdsCellSource::forEachCell(const std::function<void(int column, int row, const QString& text)>& visit)
{
    if (!m)
        return;
    if (!m->failure.isEmpty())
        throw WorkbookDamaged(m->failure);
    try {
        // Every column is visited, whatever setWantedColumns asked for, so the pass starts over
        // without the filter.
        restart(false);
        while (nextRow()) {
            for (int row = m->rowStart; row < m->rowStart + m->rowCount; ++row) {
                for (const OdsCell& cell : *m->cells()) {
                    if (!cell.failure.isEmpty())
                        throw WorkbookDamaged(
                            u"Das Tabellendokument %1 ist beschädigt: Die Zelle %2 %3."_s.arg(
                                QDir::toNativeSeparators(m->path), CellReference(cell.column, row),
                                cell.failure));
                    // Runs are spread out again: a cell at column 2 with count 3 in a run of rows
                    // 4 to 6 is visited nine times, in columns 2 to 4 of each row.
                    for (int column = cell.column; column < cell.column + cell.count; ++column)
                        visit(column, row, cell.text);
                }
            }
        }
        m->ended = true;
        // The stream is used up and was read without the filter, so the next single-cell read
        // begins again with the wanted columns.
        m->restartPending = true;
    } catch (const XlsxFailure& e) {
        damaged(e.message());
    }
}

} // namespace zz
