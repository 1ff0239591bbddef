/*
 * Turns a run of write() calls into one deflate stream by cutting the bytes into blocks that
 * worker threads deflate at once. The calling thread fills slots, queues them and, in
 * takeOldest(), writes the results to the sink in file order, so the workers touch neither the
 * sink nor the running CRC. Slots circle from m_free through m_current and m_inFlight back to
 * m_free, which bounds the memory and makes write() wait when all are busy. Once m_failed is set
 * it stays set, and finish() returns nullptr.
 */
#include "archive/StreamPacker.h"

#include "archive/DeflateBlock.h"
#include "support/ThreadStart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <QTemporaryFile>
#define ZLIB_CONST
#include <zlib.h>

namespace zz {

namespace {

constexpr std::size_t kBlock = DeflateBlockSize;
constexpr std::size_t kWindow = DeflateWindow;

} // namespace

// Defined here, where QTemporaryFile is a complete type, as the unique_ptr has to delete it.
PackedStream::PackedStream() = default;
PackedStream::~PackedStream() = default;

// One block of the file being written: the 32 KiB before it, then its bytes.
struct StreamPacker::Slot {
    // The file's bytes start at kWindow in every slot, so the dictionary can lie directly before
    // them.
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kWindow + kBlock);
    std::size_t dictionarySize = 0;
    std::size_t filled = 0;
    DeflateBlock block;
    bool done = false; // under the mutex once handed to the workers
};

StreamPacker::StreamPacker(const QString& spoolTemplate, int level, std::size_t mostWorkers)
    : m_level(level), m_stream(std::make_unique<PackedStream>())
{
    m_stream->spool = std::make_unique<QTemporaryFile>(spoolTemplate);
    errno = 0;
    // Without a spool the packer has failed from the start: no workers are started, write() drops
    // its bytes and finish() gives nothing.
    m_failed = !m_stream->spool->open();
    m_failure = m_failed ? errno : 0;
    if (!m_failed)
        m_stream->removeSpoolOnSignal = CleanupOnSignal::RemovePath(m_stream->spool->fileName());
    m_sink = m_stream->spool.get();
    startWorkers(mostWorkers);
}

StreamPacker::StreamPacker(QIODevice& sink, int level)
    : m_level(level), m_stream(std::make_unique<PackedStream>()), m_sink(&sink)
{
    startWorkers(4);
}

void StreamPacker::startWorkers(std::size_t mostWorkers)
{
    m_crc = crc32(0L, nullptr, 0);
    // The workers take the blocks the writing thread has filled, one each; one more block is
    // filled meanwhile and one done block may wait for the blocks before it.
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                        std::max<std::size_t>(mostWorkers, 1));
    // With 8 hardware threads and a limit of 4 this makes 4 workers and 6 slots of about 4 MiB
    // input each. It has to be set before freeSlot(), which would otherwise look for a block in
    // flight when there is none.
    m_mostSlots = threads + 2;
    m_current = freeSlot();
    if (m_failed)
        return;
    m_workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        std::thread worker = StartHelperThread([this] { work(); });
        if (!worker.joinable())
            break; // those started do the work; with none, submit() packs on the writing thread
        m_workers.push_back(std::move(worker));
    }
}

StreamPacker::~StreamPacker()
{
    // The workers use the slots, the mutex and the conditions, so they have to be joined before
    // the members are destroyed.
    stop();
}

void StreamPacker::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        // Blocks not yet begun are given up. That is why finish() takes in all blocks first,
        // unless packing has failed.
        m_queue.clear();
    }
    m_work.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    // Lets the destructor call stop() again after finish() without joining a thread twice.
    m_workers.clear();
}

void StreamPacker::work()
{
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            slot = m_queue.front();
            m_queue.pop_front();
        }
        // Runs outside the lock, so that the others go on meanwhile; the slot's block belongs to
        // this worker until `done` is set.
        Deflate(slot->block, m_level);
        {
            const std::lock_guard lock(m_mutex);
            slot->done = true;
        }
        m_packed.notify_all();
    }
}

StreamPacker::Slot* StreamPacker::freeSlot()
{
    if (m_free.empty() && m_slots.size() < m_mostSlots) {
        m_slots.push_back(std::make_unique<Slot>());
        m_free.push_back(m_slots.back().get());
    }
    // With no slot free and no more allowed, all but m_current are in flight, so there is an
    // oldest one to wait for.
    while (m_free.empty())
        takeOldest();
    Slot* slot = m_free.back();
    m_free.pop_back();
    slot->filled = 0;
    slot->dictionarySize = 0;
    return slot;
}

void StreamPacker::submit(Slot& slot, bool last)
{
    DeflateBlock& block = slot.block;
    block.data = slot.buffer.get() + kWindow;
    block.size = slot.filled;
    // Ends where the data begins. The first block of a file has a size of 0 here and is packed
    // without a dictionary.
    block.dictionary = block.data - slot.dictionarySize;
    block.dictionarySize = slot.dictionarySize;
    block.last = last;
    slot.done = false;
    m_inFlight.push_back(&slot);
    if (m_workers.empty() || last) {
        // The last block is packed here while the workers finish the ones before it.
        Deflate(block, m_level);
        slot.done = true;
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(&slot);
    }
    m_work.notify_one();
}

void StreamPacker::takeOldest()
{
    Slot* slot = m_inFlight.front();
    {
        std::unique_lock lock(m_mutex);
        // Later blocks may be done already, but their bytes have to wait for their turn in the
        // stream.
        m_packed.wait(lock, [slot] { return slot->done; });
    }
    m_inFlight.pop_front();
    putInSpool(*slot);
    m_free.push_back(slot);
}

void StreamPacker::putInSpool(Slot& slot)
{
    const DeflateBlock& block = slot.block;
    // A fault of the packer leaves m_failure at 0, which tells it apart from a failed write.
    m_failed = m_failed || block.failed;
    if (m_failed)
        return;
    const qint64 size = qint64(block.packedSize);
    errno = 0;
    if (m_sink->write(reinterpret_cast<const char*>(block.packed.get()), size) != size) {
        m_failed = true;
        m_failure = errno != 0 ? errno : EIO;
        return;
    }
    // Joins the CRC of the bytes so far with that of this block by the block's unpacked length,
    // without reading the bytes again.
    m_crc = crc32_combine(uLong(m_crc), block.crc, z_off_t(block.size));
    m_stream->size += qint64(block.size);
    m_stream->packedSize += size;
}

void StreamPacker::write(const char* data, std::size_t size)
{
    while (size > 0 && !m_failed) {
        if (m_current->filled == kBlock) {
            // Only now is the full block known not to be the last one.
            Slot* next = freeSlot();
            // The data of a full block ends at kWindow + kBlock, so its last 32 KiB begin at
            // kBlock. A file of 10 MiB becomes blocks of 4, 4 and 2 MiB, one of exactly 4 MiB a
            // single last block.
            std::memcpy(next->buffer.get(), m_current->buffer.get() + kBlock, kWindow);
            next->dictionarySize = kWindow;
            submit(*m_current, false);
            m_current = next;
        }
        const std::size_t n = std::min(size, kBlock - m_current->filled);
        std::memcpy(m_current->buffer.get() + kWindow + m_current->filled, data, n);
        m_current->filled += n;
        data += n;
        size -= n;
    }
}

std::unique_ptr<PackedStream> StreamPacker::finish()
{
    // An empty file gets a last block too, of size 0, which ends the stream.
    if (!m_failed)
        submit(*m_current, true);
    while (!m_failed && !m_inFlight.empty())
        takeOldest();
    stop();
    if (!m_failed && m_stream->spool && !m_stream->spool->flush()) {
        m_failed = true;
        m_failure = errno != 0 ? errno : EIO;
    }
    if (m_failed)
        return nullptr;
    m_stream->crc = std::uint32_t(m_crc);
    return std::move(m_stream);
}

} // namespace zz
