#include "import/xlsx/SheetRowPrefetcher.h"

#include "import/xlsx/XlsxArchive.h"
#include "support/ReadAhead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace zz {

// Rows handed over in one piece: their indexes, where each row's cells end, each cell's column
// and text. The texts are kept as UTF-16 code units: the reader makes its own QString of them,
// as strings made on this thread and shared with the reader cost two cache misses between the
// cores for every cell.
//
// Before the context is complete a batch keeps its cells as stored (style, kind and the raw
// value) and gets its texts later, in workOut().
struct SheetRowPrefetcher::Batch {
    std::vector<int> rows;
    std::vector<std::size_t> ends;     // per row, the end of its cells
    std::vector<int> columns;          // per cell
    std::vector<std::size_t> textEnds; // per cell, the end of its text in utf16
    std::u16string utf16;
    std::vector<std::pair<std::size_t, QString>> damage; // cells whose text failed, and why
    std::size_t textBytes = 0;
    // The cells as stored, while `stored`.
    bool stored = false;
    std::vector<int> styles;
    std::vector<CellKind> kinds;
    std::vector<std::size_t> rawEnds;
    std::string raw;

    void clear()
    {
        rows.clear();
        ends.clear();
        columns.clear();
        textEnds.clear();
        utf16.clear();
        damage.clear();
        textBytes = 0;
    }
    bool empty() const { return rows.empty(); }

    void append(const SheetParser& parser, const CellContext& context)
    {
        rows.push_back(parser.row());
        for (const SheetCell& cell : parser) {
            columns.push_back(cell.column);
            const std::size_t before = utf16.size();
            try {
                AppendCellText(cell, context, utf16);
            } catch (const XlsxFailure& e) {
                damage.emplace_back(columns.size() - 1, e.message());
            }
            textEnds.push_back(utf16.size());
            // The text, not the stored value, fills the batch: a shared string's index is short.
            textBytes += std::max(cell.value.size(), (utf16.size() - before) * sizeof(char16_t));
        }
        ends.push_back(columns.size());
    }

    void appendStored(const SheetParser& parser)
    {
        stored = true;
        rows.push_back(parser.row());
        for (const SheetCell& cell : parser) {
            columns.push_back(cell.column);
            styles.push_back(cell.style);
            kinds.push_back(cell.kind);
            raw += cell.value;
            rawEnds.push_back(raw.size());
            textBytes += cell.value.size();
        }
        ends.push_back(columns.size());
    }

    // The memory the cells as stored hold.
    std::size_t storedBytes() const
    {
        return raw.capacity() + rows.capacity() * sizeof(int) + ends.capacity() * sizeof(std::size_t) +
               (columns.capacity() + styles.capacity()) * sizeof(int) + kinds.capacity() * sizeof(CellKind) +
               rawEnds.capacity() * sizeof(std::size_t);
    }

    // Works out the texts of the cells as stored, keeping only the columns of `keep` (all when
    // nullptr): the batch is then as if append() had made it.
    void workOut(const CellContext& context, const std::vector<char>* keep)
    {
        SheetCell cell;
        std::size_t kept = 0;
        std::size_t i = 0;
        for (std::size_t& end : ends) {
            for (; i < end; ++i) {
                const int column = columns[i];
                if (keep != nullptr && !(*keep)[std::size_t(column)])
                    continue;
                cell.column = column;
                cell.style = styles[i];
                cell.kind = kinds[i];
                const std::size_t begin = i == 0 ? 0 : rawEnds[i - 1];
                cell.value.assign(raw, begin, rawEnds[i] - begin);
                columns[kept] = column;
                try {
                    AppendCellText(cell, context, utf16);
                } catch (const XlsxFailure& e) {
                    damage.emplace_back(kept, e.message());
                }
                textEnds.push_back(utf16.size());
                ++kept;
            }
            end = kept;
        }
        columns.resize(kept);
        stored = false;
        std::vector<int>().swap(styles);
        std::vector<CellKind>().swap(kinds);
        std::vector<std::size_t>().swap(rawEnds);
        std::string().swap(raw);
    }
};

struct SheetRowPrefetcher::Shared {
    // A batch ends after this many rows or this much cell text, whichever comes first, so a
    // sheet of huge cells cannot pile up in memory.
    static constexpr std::size_t kRowsPerBatch = 256;
    static constexpr std::size_t kBytesPerBatch = std::size_t(1) << 20;
    // Batches parsed ahead: enough to bridge the moments this thread loses its core to others.
    static constexpr std::size_t kBatches = 16;

    Shared(std::unique_ptr<XlsxArchive> ownArchive, std::unique_ptr<XlsxEntryStream> entry,
           const QString& partName, int maxDepth, std::vector<char> wantedColumns,
           const CellContext& cellContext, bool contextComplete, std::uint64_t backlogBytes)
        : archive(std::move(ownArchive)), stream(std::move(entry)), parser(partName, maxDepth),
          wanted(std::move(wantedColumns)), context(cellContext), backlogLimit(backlogBytes),
          ready(contextComplete)
    {
    }

    std::unique_ptr<XlsxArchive> archive;    // the stream's own archive, when it has one
    std::unique_ptr<XlsxEntryStream> stream; // the filler's alone until it is done
    SheetParser parser;
    std::vector<char> wanted; // empty: every column
    CellContext context;

    // The filler's alone.
    bool started = false;                       // the parser reads the stream
    bool atEnd = false;                         // the parser reached the end of the sheet
    std::exception_ptr failure;                 // damage found after the backlog
    std::deque<std::unique_ptr<Batch>> backlog; // kept as stored until the context is complete
    std::size_t backlogBytes = 0;
    const std::uint64_t backlogLimit;
    bool contextKnown = false;
    std::atomic<bool> inStep = false; // no thread: the reader fills each batch itself

    // Between the reader and the filler.
    std::mutex gate;
    std::condition_variable gateChanged;
    bool ready;             // the context is complete
    bool abandoned = false; // the reader is gone
    std::vector<char> newWanted;
    std::atomic<bool> wantedChanged = false;

    // Last: its thread is joined before anything it works on is gone.
    ReadAhead<Batch> batches{kBatches, [this](Batch& batch) { return fillBatch(batch); }};

    // Whether the context is complete; with `wait`, waits for it. False once the reader is gone.
    bool haveContext(bool wait)
    {
        if (contextKnown)
            return true;
        std::unique_lock lock(gate);
        if (inStep && !ready)
            throw std::logic_error("rows of a worksheet read in step before the context is complete");
        if (wait)
            gateChanged.wait(lock, [this] { return ready || abandoned; });
        contextKnown = ready && !abandoned;
        return contextKnown;
    }

    // The columns the reader narrowed the set to, from the next row on.
    void takeWanted()
    {
        if (!wantedChanged.load(std::memory_order_acquire))
            return;
        const std::lock_guard lock(gate);
        wanted = newWanted;
        wantedChanged = false;
        parser.setWanted(&wanted);
    }

    // Parses rows into `batch` until it is full; false at the end of the sheet.
    bool fill(Batch& batch, bool stored)
    {
        while (batch.rows.size() < kRowsPerBatch && batch.textBytes < kBytesPerBatch && !batches.stopping()) {
            if (!parser.nextRow())
                return false;
            if (stored)
                batch.appendStored(parser);
            else
                batch.append(parser, context);
        }
        return true;
    }

    void keep(std::unique_ptr<Batch> batch)
    {
        backlogBytes += batch->storedBytes();
        backlog.push_back(std::move(batch));
    }

    // The next batch of rows with their texts: first those kept as stored (once the context is
    // complete), then the rows parsed from here on. Damage is thrown after the rows before it;
    // false at the end of the sheet or when the reader is gone.
    bool fillRows(Batch& batch)
    {
        if (!started) {
            started = true;
            parser.start([this](char* buffer, std::size_t size) { return stream->read(buffer, size); });
            parser.setWanted(wanted.empty() ? nullptr : &wanted);
        }
        takeWanted();
        for (;;) {
            if (batches.stopping())
                return false;
            if (!backlog.empty()) {
                if (!haveContext(true))
                    return false;
                backlogBytes -= backlog.front()->storedBytes();
                batch = std::move(*backlog.front());
                backlog.pop_front();
                try {
                    batch.workOut(context, wanted.empty() ? nullptr : &wanted);
                } catch (...) {
                    backlog.clear(); // no row after the lost ones may follow them
                    batch = Batch();
                    if (failure)
                        std::rethrow_exception(failure);
                    throw;
                }
                return true;
            }
            if (failure)
                std::rethrow_exception(failure);
            if (atEnd)
                return false;
            if (!haveContext(backlogBytes >= backlogLimit)) {
                auto stored = std::make_unique<Batch>();
                try {
                    atEnd = !fill(*stored, true);
                } catch (const std::bad_alloc&) {
                    failure = std::current_exception(); // the batch may be half made
                    continue;
                } catch (...) {
                    failure = std::current_exception(); // after the rows before the damage
                }
                keep(std::move(stored));
                continue;
            }
            try {
                atEnd = !fill(batch, false);
            } catch (const std::bad_alloc&) {
                batch = Batch(); // it may be half made
                throw;
            }
            return !atEnd;
        }
    }

    // fillRows() with every failure as XlsxFailure, as the reader expects.
    bool fillBatch(Batch& batch)
    {
        try {
            return fillRows(batch);
        } catch (const XlsxFailure&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw XlsxFailure(u"Der Speicher reicht nicht aus."_s);
        } catch (const std::logic_error&) {
            throw;
        } catch (const std::exception& e) {
            throw XlsxFailure(QString::fromLocal8Bit(e.what()));
        }
    }
};

SheetRowPrefetcher::SheetRowPrefetcher(std::unique_ptr<XlsxEntryStream> stream, const QString& partName,
                                       int maxDepth, std::vector<char> wanted, const CellContext& context,
                                       bool contextComplete, std::uint64_t backlogBytes,
                                       std::unique_ptr<XlsxArchive> archive)
    : m_kept(wanted), m_slot(XlsxMaxColumns, -1)
{
    // Should anything below fail, the stream is closed before its archive.
    std::unique_ptr<XlsxArchive> ownArchive = std::move(archive);
    std::unique_ptr<XlsxEntryStream> ownStream = std::move(stream);
    m_shared = std::make_unique<Shared>(std::move(ownArchive), std::move(ownStream), partName, maxDepth,
                                        std::move(wanted), context, contextComplete, backlogBytes);
    if (!m_shared->batches.start())
        m_shared->inStep = true; // no thread to be had: nextRow() parses each batch itself
}

SheetRowPrefetcher::~SheetRowPrefetcher()
{
    {
        const std::lock_guard lock(m_shared->gate);
        m_shared->abandoned = true;
    }
    m_shared->gateChanged.notify_all();
    m_shared->batches.stop();
}

void SheetRowPrefetcher::contextReady()
{
    {
        const std::lock_guard lock(m_shared->gate);
        m_shared->ready = true;
    }
    m_shared->gateChanged.notify_all();
}

bool SheetRowPrefetcher::narrow(const std::vector<char>& wanted)
{
    if (!m_kept.empty()) {
        for (std::size_t column = 0; column < wanted.size(); ++column) {
            if (wanted[column] && (column >= m_kept.size() || !m_kept[column]))
                return false;
        }
    }
    m_kept = wanted;
    {
        const std::lock_guard lock(m_shared->gate);
        m_shared->newWanted = wanted;
        m_shared->wantedChanged = true;
    }
    return true;
}

void SheetRowPrefetcher::releaseRowSlots()
{
    for (const int column : m_slotted)
        m_slot[std::size_t(column)] = -1;
    m_slotted.clear();
}

bool SheetRowPrefetcher::nextRow()
{
    releaseRowSlots();
    Shared& s = *m_shared;
    while (m_batch == nullptr || m_next >= m_batch->rows.size()) {
        m_batch = nullptr;          // handed back for reuse
        m_batch = s.batches.next(); // throws the filler's failure
        if (m_batch == nullptr)
            return false;
        m_next = 0;
    }
    m_current = m_next++;
    const std::size_t begin = m_current == 0 ? 0 : m_batch->ends[m_current - 1];
    for (std::size_t i = begin; i < m_batch->ends[m_current]; ++i) {
        const int column = m_batch->columns[i];
        m_slot[std::size_t(column)] = int(i);
        m_slotted.push_back(column);
    }
    return true;
}

int SheetRowPrefetcher::row() const
{
    return m_batch ? m_batch->rows[m_current] : -1;
}

QStringView SheetRowPrefetcher::text(int column) const
{
    if (!m_batch || column < 0 || column >= XlsxMaxColumns)
        return {};
    const int slot = m_slot[std::size_t(column)];
    if (slot < 0)
        return {};
    const auto cell = std::size_t(slot);
    for (const auto& [damaged, cause] : m_batch->damage) {
        if (damaged == cell)
            throw XlsxFailure(cause);
    }
    const std::size_t begin = cell == 0 ? 0 : m_batch->textEnds[cell - 1];
    const std::size_t end = m_batch->textEnds[cell];
    return QStringView(m_batch->utf16.data() + begin, qsizetype(end - begin));
}

} // namespace zz
