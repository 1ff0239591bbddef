#include "import/xlsx/XlsxRowPrefetcher.h"

#include "import/xlsx/XlsxArchive.h"
#include "support/BoundedQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

    void append(const SheetParser& parser, const CellContext& context)
    {
        rows.push_back(parser.row());
        for (const SheetCell& cell : parser) {
            columns.push_back(cell.column);
            textBytes += cell.value.size();
            try {
                AppendCellText(cell, context, utf16);
            } catch (const XlsxFailure& e) {
                damage.emplace_back(columns.size() - 1, e.message());
            }
            textEnds.push_back(utf16.size());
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

    BoundedQueue<std::unique_ptr<Batch>> batches{kBatches};

    std::unique_ptr<XlsxArchive> archive;    // the stream's own archive, when it has one
    std::unique_ptr<XlsxEntryStream> stream; // the worker's alone until it is done
    SheetParser parser;
    std::vector<char> wanted; // empty: every column
    CellContext context;
    std::thread worker;

    // The worker's alone: the batches kept as stored until the context is complete.
    std::deque<std::unique_ptr<Batch>> backlog;
    std::size_t backlogBytes = 0;
    const std::uint64_t backlogLimit;
    bool contextKnown = false;

    // Between the reader and the worker.
    std::mutex gate;
    std::condition_variable gateChanged;
    bool ready;             // the context is complete
    bool abandoned = false; // the reader is gone
    std::vector<char> newWanted;
    std::atomic<bool> wantedChanged = false;

    // The end of the sheet, or the failure that ended the worker before it.
    void finish(const QString* cause)
    {
        batches.finish(cause != nullptr ? std::make_exception_ptr(XlsxFailure(*cause)) : nullptr);
    }

    // Whether the context is complete; with `wait`, waits for it. False once the reader is gone.
    bool haveContext(bool wait)
    {
        if (contextKnown)
            return true;
        std::unique_lock lock(gate);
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
        while (batch.rows.size() < kRowsPerBatch && batch.textBytes < kBytesPerBatch && !batches.stopped()) {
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

    // Hands the batches kept as stored on, with their texts, once the context is complete.
    // False when the reader is gone.
    bool handOnBacklog()
    {
        while (!backlog.empty()) {
            std::unique_ptr<Batch> spare;
            if (!haveContext(true) || !batches.waitForRoom(spare))
                return false;
            std::unique_ptr<Batch> batch = std::move(backlog.front());
            backlog.pop_front();
            backlogBytes -= batch->storedBytes();
            try {
                batch->workOut(context, wanted.empty() ? nullptr : &wanted);
            } catch (...) {
                backlog.clear(); // no row after the lost ones may follow them
                throw;
            }
            batches.push(std::move(batch));
        }
        return true;
    }

    void parse()
    {
        parser.start([this](char* buffer, std::size_t size) { return stream->read(buffer, size); });
        parser.setWanted(wanted.empty() ? nullptr : &wanted);
        bool more = true;
        while (more && !batches.stopped()) {
            takeWanted();
            std::unique_ptr<Batch> batch;
            if (!haveContext(backlogBytes >= backlogLimit)) {
                batch = std::make_unique<Batch>();
                try {
                    more = fill(*batch, true);
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (...) {
                    keep(std::move(batch)); // the rows before the damage, then the failure
                    throw;
                }
                keep(std::move(batch));
                continue;
            }
            if (!handOnBacklog() || !batches.waitForRoom(batch))
                return; // the reader is gone
            if (!batch)
                batch = std::make_unique<Batch>();
            batch->clear();
            try {
                more = fill(*batch, false);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
                // The rows parsed before the damage still reach the reader, then the failure.
                batches.push(std::move(batch));
                throw;
            }
            batches.push(std::move(batch));
        }
    }

    void run()
    {
        std::optional<QString> cause;
        try {
            parse();
        } catch (const XlsxFailure& e) {
            cause = e.message();
        } catch (const std::bad_alloc&) {
            cause = u"Der Speicher reicht nicht aus."_s;
        } catch (const std::exception& e) {
            cause = QString::fromLocal8Bit(e.what());
        }
        try {
            handOnBacklog();
        } catch (const std::bad_alloc&) {
            backlog.clear();
            if (!cause)
                cause = u"Der Speicher reicht nicht aus."_s;
        }
        finish(cause ? &*cause : nullptr);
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
    Shared* shared = m_shared.get();
    shared->worker = std::thread([shared] { shared->run(); });
}

SheetRowPrefetcher::~SheetRowPrefetcher()
{
    m_shared->batches.stop();
    {
        const std::lock_guard lock(m_shared->gate);
        m_shared->abandoned = true;
    }
    m_shared->gateChanged.notify_all();
    if (m_shared->worker.joinable())
        m_shared->worker.join();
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
    while (!m_batch || m_next >= m_batch->rows.size()) {
        if (m_batch)
            s.batches.recycle(std::move(m_batch));
        std::optional<std::unique_ptr<Batch>> next = s.batches.pop(); // throws the worker's failure
        if (!next)
            return false;
        m_batch = std::move(*next);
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
