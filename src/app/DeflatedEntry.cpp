#include "app/DeflatedEntry.h"

#include "support/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <system_error>
#include <thread>
#include <vector>
#define ZLIB_CONST
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr std::size_t kBlock = std::size_t(4) << 20;
constexpr std::size_t kWindow = 32768;
// Sizes stay below the 32-bit fields of a plain entry, with room for data that does not shrink.
constexpr qint64 kMostBytes = 0xF0000000LL;

// One block of the file and what deflating it gave.
struct Block {
    const char* data = nullptr;
    std::size_t size = 0;
    const char* dictionary = nullptr; // the bytes just before the block
    std::size_t dictionarySize = 0;
    bool last = false;
    // Kept from round to round and never cleared: filling megabytes with zeros only to
    // overwrite them showed in the profile.
    std::unique_ptr<unsigned char[]> packed;
    std::size_t capacity = 0;
    std::unique_ptr<std::uint8_t[]> levelBuffer; // the packer's working memory
    std::size_t packedSize = 0;
    std::uint32_t crc = 0;
    bool failed = false;
};

void Deflate(Block& block, int level)
{
    block.crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(block.data), block.size);
    // Worst case: the block stored as it is, in stored blocks of at most 64 KiB with 5 bytes each.
    const std::size_t bound = block.size + (block.size >> 12) * 5 + 1024;
    if (block.capacity < bound) {
        block.packed = std::make_unique_for_overwrite<unsigned char[]>(bound);
        block.capacity = bound;
    }
    static_assert(ISAL_DEF_LVL3_DEFAULT >= ISAL_DEF_LVL1_DEFAULT &&
                  ISAL_DEF_LVL3_DEFAULT >= ISAL_DEF_LVL2_DEFAULT);
    if (!block.levelBuffer)
        block.levelBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL3_DEFAULT);
    auto stream = std::make_unique<isal_zstream>();
    isal_deflate_init(stream.get());
    stream->level = std::uint32_t(std::clamp(level, ISAL_DEF_MIN_LEVEL, ISAL_DEF_MAX_LEVEL));
    stream->level_buf = block.levelBuffer.get();
    stream->level_buf_size = ISAL_DEF_LVL3_DEFAULT;
    // Every block but the last ends on a byte boundary (a sync flush), so the blocks join.
    stream->flush = block.last ? NO_FLUSH : SYNC_FLUSH;
    stream->end_of_stream = block.last ? 1 : 0;
    if (block.dictionarySize > 0 &&
        isal_deflate_set_dict(stream.get(),
                              reinterpret_cast<std::uint8_t*>(const_cast<char*>(block.dictionary)),
                              std::uint32_t(block.dictionarySize)) != COMP_OK) {
        block.failed = true;
        return;
    }
    stream->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(block.data));
    stream->avail_in = std::uint32_t(block.size);
    stream->next_out = block.packed.get();
    stream->avail_out = std::uint32_t(block.capacity);
    if (isal_deflate(stream.get()) != COMP_OK) {
        block.failed = true;
        return;
    }
    // The bound holds: anything short of a finished block is a fault of the packer.
    const bool finished = block.last
                              ? stream->internal_state.state == ZSTATE_END
                              : stream->avail_in == 0 && stream->internal_state.state == ZSTATE_NEW_HDR;
    block.failed = !finished;
    block.packedSize = block.capacity - stream->avail_out;
}

void Put16(QByteArray& out, std::uint32_t value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void Put32(QByteArray& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The MS-DOS date and time of the entry, in local time as zip tools show it.
std::pair<std::uint32_t, std::uint32_t> DosDateTime(const QDateTime& modified)
{
    const QDateTime local = modified.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (!date.isValid() || date.year() < 1980)
        return {(1 << 5) | 1, 0};
    return {std::uint32_t(((std::min(date.year(), 2107) - 1980) << 9) | (date.month() << 5) | date.day()),
            std::uint32_t((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2))};
}

// The fields from "version needed" to the name's length, the same in the local header and in
// the central directory.
QByteArray EntryFields(const QByteArray& name, const QDateTime& modified, std::uint32_t crc,
                       std::uint32_t packed, std::uint32_t size)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    const auto [date, time] = DosDateTime(modified);
    QByteArray out;
    Put16(out, 20);                     // version needed: deflate
    Put16(out, ascii ? 0 : (1u << 11)); // flags: the name is UTF-8
    Put16(out, 8);                      // deflated
    Put16(out, time);
    Put16(out, date);
    Put32(out, crc);
    Put32(out, packed);
    Put32(out, size);
    Put16(out, std::uint32_t(name.size()));
    Put16(out, 0); // no extra field
    return out;
}

void WriteAll(QFileDevice& file, const char* data, qint64 size)
{
    if (file.write(data, size) != size)
        throw Error(file.errorString());
}

// Reads exactly `want` bytes; a file that ends early has changed under us.
void ReadExactly(QFile& in, char* to, std::size_t want)
{
    std::size_t got = 0;
    while (got < want) {
        const qint64 n = in.read(to + got, qint64(want - got));
        if (n < 0)
            throw Error(in.errorString());
        if (n == 0)
            throw Error(u"Die Datei ist beim Packen kürzer geworden."_s);
        got += std::size_t(n);
    }
}

// Packs the first `count` blocks, one thread each beside the caller's, which takes the first.
void DeflateAll(std::vector<Block>& blocks, std::size_t count, int level)
{
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < count; ++i) {
        try {
            workers.emplace_back([&block = blocks[i], level] { Deflate(block, level); });
        } catch (const std::system_error&) {
            Deflate(blocks[i], level); // no thread to be had: this one does it
        }
    }
    Deflate(blocks[0], level);
    for (std::thread& worker : workers)
        worker.join();
}

// The entry's record in the central directory, written by finish().
void AppendCentralEntry(QByteArray& directory, const QByteArray& fields, qint64 headerOffset,
                        const QByteArray& entryName)
{
    Put32(directory, 0x02014b50);
    Put16(directory, (3u << 8) | 20); // made by: Unix, 2.0
    directory += fields;
    Put16(directory, 0); // comment
    Put16(directory, 0); // disk
    Put16(directory, 0); // internal attributes
    Put32(directory, 0100644u << 16);
    Put32(directory, std::uint32_t(headerOffset));
    directory += entryName;
}

} // namespace

DeflatedArchiveWriter::DeflatedArchiveWriter(QFileDevice& out) : m_out(out), m_writeback(out) {}

bool DeflatedArchiveWriter::add(const QString& source, const QByteArray& entryName, int level,
                                const std::function<void()>& busy)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(in.errorString());
    const qint64 total = in.size();
    if (total >= kMostBytes)
        return false;
    const QDateTime modified = QFileInfo(in).lastModified();

    const qint64 headerOffset = m_offset;
    if (headerOffset >= kMostBytes)
        return false;
    // The local header first with the sizes still open; they are filled in at the end.
    QByteArray header;
    Put32(header, 0x04034b50);
    header += EntryFields(entryName, modified, 0, 0, 0) + entryName;
    WriteAll(m_out, header.constData(), header.size());

    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kWindow + threads * kBlock);
    std::vector<Block> blocks(threads);
    std::size_t carried = 0; // the end of the last round, the dictionary of the next block
    qint64 done = 0;
    uLong crc = crc32(0L, nullptr, 0);
    qint64 packed = 0;
    do {
        const std::size_t want = std::size_t(std::min<qint64>(qint64(threads * kBlock), total - done));
        ReadExactly(in, buffer.get() + carried, want);
        const std::size_t count = std::max<std::size_t>(1, (want + kBlock - 1) / kBlock);
        for (std::size_t i = 0; i < count; ++i) {
            Block& block = blocks[i];
            block.data = buffer.get() + carried + i * kBlock;
            block.size = std::min(kBlock, want - i * kBlock);
            block.dictionary = i == 0 ? buffer.get() : block.data - kWindow;
            block.dictionarySize = i == 0 ? carried : kWindow;
            block.last = done + qint64(want) == total && i + 1 == count;
        }
        DeflateAll(blocks, count, level);
        for (std::size_t i = 0; i < count; ++i) {
            const Block& block = blocks[i];
            if (block.failed)
                throw Error(u"Der Packer meldet einen Fehler."_s);
            WriteAll(m_out, reinterpret_cast<const char*>(block.packed.get()), qint64(block.packedSize));
            m_writeback.written();
            crc = crc32_combine(crc, block.crc, z_off_t(block.size));
            packed += qint64(block.packedSize);
        }
        done += qint64(want);
        const std::size_t end = carried + want;
        const std::size_t keep = std::min(kWindow, end);
        std::memmove(buffer.get(), buffer.get() + end - keep, keep);
        carried = keep;
        if (busy)
            busy();
    } while (done < total);
    m_offset = headerOffset + header.size() + packed;
    if (m_offset >= kMostBytes)
        return false;

    const QByteArray fields =
        EntryFields(entryName, modified, std::uint32_t(crc), std::uint32_t(packed), std::uint32_t(total));
    AppendCentralEntry(m_directory, fields, headerOffset, entryName);
    ++m_entries;
    if (!m_out.seek(headerOffset + 4))
        throw Error(m_out.errorString());
    WriteAll(m_out, fields.constData(), fields.size());
    if (!m_out.seek(m_offset))
        throw Error(m_out.errorString());
    return true;
}

void DeflatedArchiveWriter::finish()
{
    QByteArray end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, std::uint32_t(m_entries));
    Put16(end, std::uint32_t(m_entries));
    Put32(end, std::uint32_t(m_directory.size()));
    Put32(end, std::uint32_t(m_offset));
    Put16(end, 0);
    WriteAll(m_out, m_directory.constData(), m_directory.size());
    WriteAll(m_out, end.constData(), end.size());
    if (!m_out.flush())
        throw Error(m_out.errorString());
}

bool PackSingleEntry(const QString& source, const QByteArray& entryName, const QString& target, int level,
                     const std::function<void()>& busy)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(out.errorString());
    DeflatedArchiveWriter writer(out);
    if (!writer.add(source, entryName, level, busy))
        return false;
    writer.finish();
    out.close();
    if (out.error() != QFileDevice::NoError)
        throw Error(out.errorString());
    return true;
}

} // namespace zz
