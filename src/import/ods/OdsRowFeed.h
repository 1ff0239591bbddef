#pragma once

#include "import/ods/OdsContentParser.h"
#include "support/BoundedQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <QString>
#include <thread>
#include <vector>

namespace zz {

class XlsxEntryStream;

// A run of equal rows of the table read, with its cells.
struct OdsRowRun {
    int start = 0;
    int count = 0;
    std::vector<OdsCell> cells;
};

// Runs of rows in the order of the table, and what the parser knew when it gave them.
struct OdsRowBatch {
    std::vector<OdsRowRun> runs; // the first `size` are in use; the rest keep their buffers
    std::size_t size = 0;
    bool end = false; // the table (or the part) has no more rows after these
    bool chosen = false;
    int chosenIndex = -1;
    QString chosenName;
    int tablesSeen = 0;
};

// Parses the content part of an .ods into batches of row runs. A second thread parses ahead,
// a few batches at most, while the caller works on the rows; without a thread the caller's
// next() parses in step. Once the table has ended the rest of the part is read to its end
// unparsed, so that a wrong check sum or length is found.
class OdsRowFeed {
public:
    // `wanted` by column, empty for every column.
    OdsRowFeed(std::unique_ptr<XlsxEntryStream> stream, OdsTableChoice choice, std::vector<char> wanted,
               int maxDepth);
    ~OdsRowFeed();
    OdsRowFeed(const OdsRowFeed&) = delete;
    OdsRowFeed& operator=(const OdsRowFeed&) = delete;

    // Replaces `batch` by the next one (its buffers are kept for reuse); false after the batch
    // with `end` was given. Throws what parsing threw (XlsxFailure, std::bad_alloc).
    bool next(OdsRowBatch& batch);
    // From some row on only these columns (a subset of the ones kept so far) are kept.
    void narrow(const std::vector<char>& wanted);

private:
    void fill(OdsRowBatch& batch);
    void takeNarrowed();
    void run();

    std::unique_ptr<XlsxEntryStream> m_stream;
    OdsContentParser m_parser;
    std::vector<char> m_wanted;
    std::mutex m_narrowMutex;
    std::vector<char> m_narrowed;
    std::atomic<bool> m_narrowPending{false};
    BoundedQueue<OdsRowBatch> m_queue{4};
    std::thread m_thread;
    bool m_threaded = false;
    bool m_ended = false;
};

} // namespace zz
