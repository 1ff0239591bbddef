#include "import/xlsx/XlsxRowPrefetcher.h"

#include "import/xlsx/XlsxArchive.h"
#include "support/BoundedQueue.h"

#include <exception>
#include <optional>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace zz {

// Rows handed over in one piece: their indexes, where each row's cells end, each cell's column
// and text. The texts are kept as UTF-16 code units: the reader makes its own QString of them,
// as strings made on this thread and shared with the reader cost two cache misses between the
// cores for every cell.
struct SheetRowPrefetcher::Batch {
    std::vector<int> rows;
    std::vector<std::size_t> ends;     // per row, the end of its cells
    std::vector<int> columns;          // per cell
    std::vector<std::size_t> textEnds; // per cell, the end of its text in utf16
    std::u16string utf16;
    std::vector<std::pair<std::size_t, QString>> damage; // cells whose text failed, and why
    std::size_t textBytes = 0;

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
};

struct SheetRowPrefetcher::Shared {
    // A batch ends after this many rows or this much cell text, whichever comes first, so a
    // sheet of huge cells cannot pile up in memory.
    static constexpr std::size_t kRowsPerBatch = 256;
    static constexpr std::size_t kBytesPerBatch = std::size_t(1) << 20;
    // Batches parsed ahead: enough to bridge the moments this thread loses its core to others.
    static constexpr std::size_t kBatches = 16;

    Shared(std::unique_ptr<XlsxEntryStream> entry, const QString& partName, int maxDepth,
           std::vector<char> wantedColumns, const CellContext& cellContext)
        : stream(std::move(entry)), parser(partName, maxDepth), wanted(std::move(wantedColumns)),
          context(cellContext)
    {
    }

    BoundedQueue<std::unique_ptr<Batch>> batches{kBatches};

    std::unique_ptr<XlsxEntryStream> stream; // the worker's alone until it is done
    SheetParser parser;
    std::vector<char> wanted;
    CellContext context;
    std::thread worker;

    // The end of the sheet, or the failure that ended the worker before it.
    void finish(const QString* cause)
    {
        batches.finish(cause != nullptr ? std::make_exception_ptr(XlsxFailure(*cause)) : nullptr);
    }

    void run()
    {
        std::unique_ptr<Batch> batch;
        try {
            parser.start([this](char* buffer, std::size_t size) { return stream->read(buffer, size); });
            parser.setWanted(&wanted);
            bool more = true;
            while (more) {
                if (!batches.waitForRoom(batch))
                    break; // the reader is gone
                if (!batch)
                    batch = std::make_unique<Batch>();
                batch->clear();
                while (batch->rows.size() < kRowsPerBatch && batch->textBytes < kBytesPerBatch &&
                       !batches.stopped()) {
                    more = parser.nextRow();
                    if (!more)
                        break;
                    batch->append(parser, context);
                }
                batches.push(std::move(batch));
                if (batches.stopped())
                    break;
            }
            finish(nullptr);
        } catch (const XlsxFailure& e) {
            // The rows parsed before the damage still reach the reader, then the failure.
            if (batch)
                batches.push(std::move(batch));
            const QString cause = e.message();
            finish(&cause);
        } catch (const std::bad_alloc&) {
            batch.reset();
            const QString cause = u"Der Speicher reicht nicht aus."_s;
            finish(&cause);
        } catch (const std::exception& e) {
            if (batch)
                batches.push(std::move(batch));
            const QString cause = QString::fromLocal8Bit(e.what());
            finish(&cause);
        }
    }
};

SheetRowPrefetcher::SheetRowPrefetcher(std::unique_ptr<XlsxEntryStream> stream, const QString& partName,
                                       int maxDepth, std::vector<char> wanted, const CellContext& context)
    : m_shared(std::make_unique<Shared>(std::move(stream), partName, maxDepth, std::move(wanted), context)),
      m_slot(XlsxMaxColumns, -1)
{
    Shared* shared = m_shared.get();
    shared->worker = std::thread([shared] { shared->run(); });
}

SheetRowPrefetcher::~SheetRowPrefetcher()
{
    m_shared->batches.stop();
    if (m_shared->worker.joinable())
        m_shared->worker.join();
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
