#pragma once

#include "archive/PackedStream.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <QString>
#include <thread>
#include <vector>

class QIODevice;

namespace zz {

// The one block packer of the archive: deflates a file's bytes as they come, in blocks
// (DeflateBlock.h) on a pool of threads of its own, into one deflate stream. Two uses: while the
// article file is written, so that the archive gets the same bytes without reading the file back
// (the stream goes to a spool file); and for a written file that DeflatedArchiveWriter::add
// packs (the stream goes straight into the archive). Either way the stream depends only on the
// bytes. Only the blocks in flight are in memory; packed blocks go out as they are done, in order.
// Used from one thread; failing to pack never disturbs the writing: finish() then gives nothing.
class StreamPacker {
public:
    // The spool is a new temporary file of QTemporaryFile's `spoolTemplate`. At most `mostWorkers`
    // threads pack (and two blocks more than that are in memory): a writer that makes its bytes
    // slower than one thread packs them needs few.
    StreamPacker(const QString& spoolTemplate, int level, std::size_t mostWorkers = 4);
    // The packed stream goes into `sink` at its position; PackedStream::spool stays empty.
    StreamPacker(QIODevice& sink, int level);
    // Stops and joins the threads; a spool not handed on by finish() is removed.
    ~StreamPacker();
    StreamPacker(const StreamPacker&) = delete;
    StreamPacker& operator=(const StreamPacker&) = delete;

    // The next bytes of the file. Waits while every block is in flight.
    void write(const char* data, std::size_t size);
    // Packs the last block and waits for the others. The packed stream, or nullptr when the
    // spool could not be written or the packer failed. Call once, after the last write().
    std::unique_ptr<PackedStream> finish();
    // After finish() gave nothing: the errno value of the failed write into the sink or the
    // spool, or 0 when the packer itself failed.
    int failure() const { return m_failure; }

private:
    struct Slot;
    void startWorkers(std::size_t mostWorkers);
    Slot* freeSlot();
    void submit(Slot& slot, bool last);
    void takeOldest(); // waits for the oldest block in flight and puts it into the spool
    void putInSpool(Slot& slot);
    void work();
    void stop();

    const int m_level;
    std::unique_ptr<PackedStream> m_stream;
    QIODevice* m_sink = nullptr; // the spool, or the caller's device
    bool m_failed = false;
    int m_failure = 0;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<Slot*> m_free;
    std::deque<Slot*> m_inFlight; // handed to the workers, oldest first
    Slot* m_current = nullptr;    // filling
    std::size_t m_mostSlots = 0;
    std::uint64_t m_crc = 0;

    std::mutex m_mutex;
    std::condition_variable m_work;   // a block to pack, or the end
    std::condition_variable m_packed; // a block is done
    std::deque<Slot*> m_queue;        // waiting for a worker
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

} // namespace zz
