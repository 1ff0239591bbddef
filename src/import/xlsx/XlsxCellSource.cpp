#include "import/xlsx/XlsxCellSource.h"

#include "import/xlsx/SharedStringTable.h"
#include "import/xlsx/SheetRowPrefetcher.h"
#include "import/xlsx/StreamedCells.h"
#include "import/xlsx/WorkbookParts.h"
#include "import/xlsx/XlsxArchive.h"
#include "import/xlsx/XlsxCellText.h"
#include "import/xlsx/XlsxSheetParser.h"
#include "import/xlsx/XlsxStyles.h"

#include <climits>
#include <QDir>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

QString PartText(const std::string& name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

} // namespace

struct XlsxCellSource::State {
    State(const QString& path, const XlsxLimits& limits, WorkbookParts workbookParts)
        : path(path), parts(std::move(workbookParts)), strings(limits.maxSharedStringBytes),
          parser(PartText(parts.sheetPart), limits.maxDepth)
    {
    }

    QString path;
    std::unique_ptr<XlsxArchive> archive;
    WorkbookParts parts;
    SharedStringTable strings;
    std::vector<bool> dateStyles;
    SheetParser parser;
    std::unique_ptr<XlsxEntryStream> stream;
    // A second thread parses the rows ahead: from the opening on, keeping every column until the
    // wanted ones are known, or once they are known. Without it (and for every column at once
    // after a restart) the parser above reads in step with the caller.
    std::unique_ptr<SheetRowPrefetcher> ahead;
    bool restartPending = false; // the wanted columns changed: rows parsed ahead lack some
    std::vector<char> wanted;    // by column; empty: every column is kept
    int current = -1;            // the row the parser holds (INT_MAX after the last row)
    int emptyFrom = 0;           // rows from here up to `current` are known to be empty
    QString failure;             // damage found while streaming, repeated on every later read

    CellContext context() const { return {&strings, &dateStyles, parts.date1904}; }

    bool nextRow() { return ahead ? ahead->nextRow() : parser.nextRow(); }
    int row() const { return ahead ? ahead->row() : parser.row(); }
    // Only for the parser reading in step: the prefetcher hands out texts.
    const SheetCell* cell(int column) const { return parser.cell(column); }
};

XlsxCellSource::XlsxCellSource(const XlsxLimits& limits) : m_limits(limits) {}

XlsxCellSource::~XlsxCellSource() = default;

void XlsxCellSource::open(const QString& path)
{
    close();
    const QString shown = QDir::toNativeSeparators(path);
    try {
        auto archive = std::make_unique<XlsxArchive>(path, m_limits);
        auto state =
            std::make_unique<State>(path, m_limits, LocateWorkbookParts(*archive, m_limits.maxDepth));
        state->archive = std::move(archive);
        startEarly(*state);
        if (!state->parts.sharedStringsPart.empty()) {
            auto stream = state->archive->open(state->parts.sharedStringsPart);
            stream->startReadAhead();
            state->strings.reserveForPart(stream->declaredSize());
            // The shared strings of a large list take a while: the caller gets a word every 8 MiB.
            std::size_t sinceBusy = 0;
            const auto read = [this, &stream, &sinceBusy](char* buffer, std::size_t size) {
                const std::size_t n = stream->read(buffer, size);
                sinceBusy += n;
                if (sinceBusy >= (std::size_t(8) << 20) && m_busy) {
                    sinceBusy = 0;
                    m_busy();
                }
                return n;
            };
            if (!ParseSimpleSharedStrings(read, state->strings)) {
                // Rich text, comments or damage: the XML parser reads the part again.
                stream.reset();
                stream = state->archive->open(state->parts.sharedStringsPart);
                stream->startReadAhead();
                ParseSharedStrings(read, PartText(state->parts.sharedStringsPart), m_limits.maxDepth,
                                   state->strings);
            }
            state->strings.doneFilling();
        }
        if (!state->parts.stylesPart.empty())
            state->dateStyles = ParseDateStyles(state->archive->readAll(state->parts.stylesPart),
                                                PartText(state->parts.stylesPart), m_limits.maxDepth);
        m = std::move(state);
        if (m->ahead)
            m->ahead->contextReady();
        else
            restart(false);
        // Reading the first row now lets a worksheet that is no XML at all fail the open.
        ensureRow(0);
    } catch (const Error& e) {
        close();
        throw Error(u"Die Arbeitsmappe %1 kann nicht gelesen werden: %2"_s.arg(shown, e.message()));
    } catch (const std::bad_alloc&) {
        close();
        throw Error(
            u"Die Arbeitsmappe %1 kann nicht gelesen werden: Der Speicher reicht nicht aus."_s.arg(shown));
    }
}

void XlsxCellSource::startEarly(State& state) const
{
    if (state.parts.sharedStringsPart.empty())
        return;
    // The worksheet is inflated and parsed on a second thread while this one reads the shared
    // strings and styles; that thread reads through an archive handle of its own. Every column
    // is kept: the wanted ones are known only once the heading row was read.
    try {
        auto archive = std::make_unique<XlsxArchive>(state.path, m_limits);
        auto stream = archive->open(state.parts.sheetPart);
        state.ahead = std::make_unique<SheetRowPrefetcher>(
            std::move(stream), PartText(state.parts.sheetPart), m_limits.maxDepth, std::vector<char>(),
            state.context(), false, m_limits.maxBacklogBytes, std::move(archive));
    } catch (const std::exception&) {
        // No second handle to be had, or the worksheet cannot be opened: it is opened after the
        // shared strings, as without the second thread, and fails there.
    }
}

void XlsxCellSource::close()
{
    m.reset();
}

QString XlsxCellSource::sheetName() const
{
    return m ? m->parts.sheetName : QString();
}

void XlsxCellSource::damaged(const QString& cause)
{
    if (m->failure.isEmpty())
        m->failure =
            u"Die Arbeitsmappe %1 ist beschädigt: %2"_s.arg(QDir::toNativeSeparators(m->path), cause);
    throw WorkbookDamaged(m->failure);
}

void XlsxCellSource::restart(bool filtered)
{
    m->ahead.reset();
    m->stream.reset();
    m->restartPending = false;
    m->current = -1;
    m->emptyFrom = 0;
    if (filtered && !m->wanted.empty()) {
        // Without a second thread to be had, the prefetcher parses in step.
        m->ahead = std::make_unique<SheetRowPrefetcher>(m->archive->open(m->parts.sheetPart),
                                                        PartText(m->parts.sheetPart), m_limits.maxDepth,
                                                        m->wanted, m->context());
        return;
    }
    m->stream = m->archive->open(m->parts.sheetPart);
    // The worksheet is the only part open from here on: inflating it runs beside the parsing.
    m->stream->startReadAhead();
    XlsxEntryStream* stream = m->stream.get();
    m->parser.start([stream](char* buffer, std::size_t size) { return stream->read(buffer, size); });
    m->parser.setWanted(filtered && !m->wanted.empty() ? &m->wanted : nullptr);
}

void XlsxCellSource::ensureRow(int row)
{
    if (row < m->emptyFrom || m->restartPending)
        restart(true);
    while (row > m->current) {
        m->emptyFrom = m->current + 1;
        m->current = m->nextRow() ? m->row() : INT_MAX;
    }
}

void XlsxCellSource::setWantedColumns(const std::vector<int>& columns)
{
    if (!m)
        return;
    std::vector<char> wanted = WantedColumns(columns, XlsxMaxColumns);
    if (wanted == m->wanted && m->ahead)
        return;
    if (m->ahead && !m->restartPending && m->ahead->narrow(wanted)) {
        // The rows parsed ahead keep these columns and more: the reading goes on.
        m->wanted = std::move(wanted);
        return;
    }
    m->wanted = std::move(wanted);
    // The rows from here on are parsed ahead, on the second thread, with the new columns.
    m->restartPending = true;
}

QStringView XlsxCellSource::cellView(int column, int row, QString& holder)
{
    if (!m || column < 0 || column >= XlsxMaxColumns || row < 0 || row >= XlsxMaxRows)
        return {};
    if (!m->failure.isEmpty())
        throw WorkbookDamaged(m->failure);
    ReachCell(
        m->wanted, m->restartPending, column, row, [this](int r) { ensureRow(r); },
        [this](const QString& cause) { damaged(cause); });
    if (row != m->current)
        return {};
    try {
        if (m->ahead)
            return m->ahead->text(column);
        const SheetCell* cell = m->cell(column);
        if (cell == nullptr)
            return {};
        holder = CellText(*cell, m->context());
        return holder;
    } catch (const XlsxFailure& e) {
        throw WorkbookDamaged(u"Die Arbeitsmappe %1 ist beschädigt: Die Zelle %2 %3."_s.arg(
            QDir::toNativeSeparators(m->path), CellReference(column, row), e.message()));
    }
}

QString XlsxCellSource::readCell(int column, int row)
{
    QString holder;
    const QStringView view = cellView(column, row, holder);
    return view.data() == holder.constData() ? holder : view.toString();
}

QStringView XlsxCellSource::readCellView(int column, int row)
{
    return cellView(column, row, m_lastCell);
}

void XlsxCellSource::forEachCell(const std::function<void(int column, int row, const QString& text)>& visit)
{
    if (!m)
        return;
    if (!m->failure.isEmpty())
        throw WorkbookDamaged(m->failure);
    try {
        restart(false);
        while (m->parser.nextRow()) {
            const int row = m->parser.row();
            for (const SheetCell& cell : m->parser) {
                QString text;
                try {
                    text = CellText(cell, m->context());
                } catch (const XlsxFailure& e) {
                    throw WorkbookDamaged(u"Die Arbeitsmappe %1 ist beschädigt: Die Zelle %2 %3."_s.arg(
                        QDir::toNativeSeparators(m->path), CellReference(cell.column, row), e.message()));
                }
                if (!text.isEmpty())
                    visit(cell.column, row, text);
            }
        }
        restart(true);
    } catch (const XlsxFailure& e) {
        damaged(e.message());
    }
}

} // namespace zz
