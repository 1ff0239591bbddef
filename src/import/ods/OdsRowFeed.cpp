/*
 * Parses the table's rows in batches on a helper thread and passes them through a queue to the
 * caller of next(). Where no thread could be started, next() parses the batch itself; fill()
 * serves both ways. A changed column filter travels in the other direction: narrow() leaves it
 * under a mutex and the helper picks it up between two batches.
 */
#include "import/ods/OdsRowFeed.h"

#include "import/xlsx/XlsxArchive.h"
#include "support/ThreadStart.h"

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// A batch ends after this many runs, or once its runs hold this many cells.
constexpr std::size_t BatchRuns = 512;
constexpr std::size_t BatchCells = 16384;

} // namespace

OdsRowFeed::OdsRowFeed(std::unique_ptr<XlsxEntryStream> stream, OdsTableChoice choice,
                       std::vector<char> wanted, int maxDepth)
    : m_stream(std::move(stream)), m_parser(u"content.xml"_s, maxDepth), m_wanted(std::move(wanted))
{
    m_stream->startReadAhead();
    XlsxEntryStream* source = m_stream.get();
    m_parser.start([source](char* buffer, std::size_t size) { return source->read(buffer, size); },
                   std::move(choice));
    // All of the parser's setup comes before the thread starts, since the helper then uses it
    // without a lock.
    m_parser.setWanted(m_wanted.empty() ? nullptr : &m_wanted);
    m_thread = StartHelperThread([this] { run(); });
    m_threaded = m_thread.joinable(); // else no second thread to be had: next() parses in step
}

OdsRowFeed::~OdsRowFeed()
{
    if (m_threaded) {
        // Stopping the queue first lets a helper waiting for room leave its loop, so that join()
        // can return.
        m_queue.stop();
        m_thread.join();
    }
}

void OdsRowFeed::narrow(const std::vector<char>& wanted)
{
    if (!m_threaded) {
        m_wanted = wanted;
        m_parser.setWanted(&m_wanted);
        return;
    }
    // Batches already parsed keep the older columns. A second call before the helper looks
    // replaces the first.
    const std::lock_guard lock(m_narrowMutex);
    m_narrowed = wanted;
    m_narrowPending = true;
}

void OdsRowFeed::takeNarrowed()
{
    if (!m_narrowPending)
        return;
    const std::lock_guard lock(m_narrowMutex);
    m_wanted.swap(m_narrowed);
    m_narrowPending = false;
    m_parser.setWanted(&m_wanted);
}

void OdsRowFeed::fill(OdsRowBatch& batch)
{
    batch.size = 0;
    batch.end = false;
    std::size_t cells = 0;
    while (batch.size < BatchRuns && cells < BatchCells) {
        if (!m_parser.nextRow()) {
            // The rest of the part is not parsed, but read to its end, so that a part whose
            // check sum or length is wrong does not pass for sound.
            char buffer[64 * 1024];
            while (m_stream->read(buffer, sizeof buffer) > 0) {
            }
            batch.end = true;
            break;
        }
        // Runs of a recycled batch are reused with their vectors; batch.size tells how many are
        // valid.
        if (batch.size == batch.runs.size())
            batch.runs.emplace_back();
        OdsRowRun& run = batch.runs[batch.size++];
        run.start = m_parser.row();
        run.count = m_parser.rowCount();
        m_parser.swapCells(run.cells);
        // The extra one makes rows without cells count too: at 163 cells a row, a batch ends after
        // 100 runs (16400).
        cells += run.cells.size() + 1;
    }
    batch.chosen = m_parser.chosen();
    batch.chosenIndex = m_parser.chosenIndex();
    batch.chosenName = m_parser.chosenName();
    batch.tablesSeen = m_parser.tablesSeen();
}

void OdsRowFeed::run()
{
    try {
        for (;;) {
            OdsRowBatch batch;
            if (!m_queue.waitForRoom(batch))
                return;
            takeNarrowed();
            fill(batch);
            const bool end = batch.end;
            m_queue.push(std::move(batch));
            if (end)
                break;
        }
        m_queue.finish();
    } catch (...) {
        m_queue.finish(std::current_exception());
    }
}

bool OdsRowFeed::next(OdsRowBatch& batch)
{
    if (!m_threaded) {
        // The batch that carries the end is still delivered; the call after it returns false.
        if (m_ended)
            return false;
        fill(batch);
        m_ended = batch.end;
        return true;
    }
    m_queue.recycle(std::move(batch));
    std::optional<OdsRowBatch> item = m_queue.pop();
    if (!item) {
        batch = OdsRowBatch();
        return false;
    }
    batch = std::move(*item);
    return true;
}

} // namespace zz
