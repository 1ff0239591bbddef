/*
 * Lays out a zip archive by hand: for an entry a local header with CRC and sizes still zero, then
 * the deflate stream, then a seek back to fill those fields in. add() gets the stream from a
 * StreamPacker that writes straight into the device, addPacked() copies a finished one from its
 * spool; both work between startEntry() and endEntry(), which keep m_offset and gather the
 * directory records in memory. finish() has to come last, as it writes those records behind the
 * entries. The PackSingleEntry functions run the same steps on a file of their own.
 */
#include "archive/DeflatedArchiveWriter.h"

#include "archive/DeflateBlock.h"
#include "archive/StreamPacker.h"
#include "support/Error.h"
#include "support/SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#define ZLIB_CONST
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr std::size_t kBlock = DeflateBlockSize;
// Sizes stay below the 32-bit fields of a plain entry, with room for data that does not shrink.
constexpr qint64 kMostBytes = 0xF0000000LL;

// Appends the low byte first, as the zip format wants it on any machine, and drops bits above the
// sixteenth: 0x4b50 becomes 50 4B.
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
    // The date packs years since 1980, month and day into 7, 4 and 5 bits, the time hours, minutes
    // and two-second steps into 5, 6 and 5. 17 May 2024, 13:45:31 gives (44 << 9) | (5 << 5) | 17
    // = 22705 and (13 << 11) | (45 << 5) | 15 = 28079; the odd second is lost.
    const QDateTime local = modified.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // The format cannot express an invalid date or one before 1980; both become 1 January 1980,
    // midnight.
    if (!date.isValid() || date.year() < 1980)
        return {(1 << 5) | 1, 0};
    // Seven bits hold at most 127 years, hence the cap at 2107.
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
    // The result has 26 bytes whatever the values, so endEntry() can write it over the zeros of
    // startEntry() without touching the name behind it.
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

// The cause of the last failed call on a file, in German.
QString Cause()
{
    return SystemErrorText(errno != 0 ? errno : EIO);
}

void WriteAll(QFileDevice& file, const char* data, qint64 size)
{
    // A failing write may leave errno untouched, so it is cleared first; otherwise Cause() could
    // name an older error.
    errno = 0;
    if (file.write(data, size) != size)
        throw Error(Cause());
}

// Reads exactly `want` bytes; a file that ends early has changed under us.
void ReadExactly(QFile& in, char* to, std::size_t want)
{
    std::size_t got = 0;
    while (got < want) {
        errno = 0;
        const qint64 n = in.read(to + got, qint64(want - got));
        if (n < 0)
            throw Error(Cause());
        if (n == 0)
            throw Error(u"die Datei ist beim Packen kürzer geworden"_s);
        got += std::size_t(n);
    }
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
    // The upper 16 bits carry the Unix mode, here a regular file with rw-r--r--; the permissions
    // of the source are not taken over.
    Put32(directory, 0100644u << 16);
    Put32(directory, std::uint32_t(headerOffset));
    directory += entryName;
}

} // namespace

// m_offset starts at 0 and is not asked of the device, so `out` has to stand at its beginning.
DeflatedArchiveWriter::DeflatedArchiveWriter(QFileDevice& out) : m_out(out), m_writeback(out) {}

bool DeflatedArchiveWriter::startEntry(const QByteArray& entryName, const QDateTime& modified)
{
    // The device stands at m_offset too, since endEntry() seeks there after each entry it accepts.
    m_headerOffset = m_offset;
    if (m_headerOffset >= kMostBytes)
        return false;
    // The local header first with the sizes still open; they are filled in at the end.
    QByteArray header;
    Put32(header, 0x04034b50);
    header += EntryFields(entryName, modified, 0, 0, 0) + entryName;
    WriteAll(m_out, header.constData(), header.size());
    // Kept for endEntry(): 30 bytes plus the name, so behind a name of 5 bytes the data begins 35
    // bytes after the header's start.
    m_headerSize = header.size();
    return true;
}

bool DeflatedArchiveWriter::endEntry(const QByteArray& entryName, const QDateTime& modified,
                                     std::uint32_t crc, qint64 packed, qint64 size)
{
    // With a header of 35 bytes at offset 0 and 100 packed bytes, the next entry begins at 135.
    m_offset = m_headerOffset + m_headerSize + packed;
    // On this way out the header keeps its zeros and the directory does not list the entry, so the
    // caller has to give the archive up.
    if (m_offset >= kMostBytes)
        return false;

    const QByteArray fields =
        EntryFields(entryName, modified, crc, std::uint32_t(packed), std::uint32_t(size));
    AppendCentralEntry(m_directory, fields, m_headerOffset, entryName);
    ++m_entries;
    errno = 0;
    // Skips the 4-byte signature. Name and time have to be those given to startEntry(), since
    // their fields are written again as well.
    if (!m_out.seek(m_headerOffset + 4))
        throw Error(Cause());
    WriteAll(m_out, fields.constData(), fields.size());
    errno = 0;
    // Back to the end; without this the next header or the directory would overwrite the entry's
    // data.
    if (!m_out.seek(m_offset))
        throw Error(Cause());
    return true;
}

bool DeflatedArchiveWriter::add(const QString& source, const QByteArray& entryName, int level,
                                const std::function<void()>& busy)
{
    QFile in(source);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly))
        throw Error(Cause());
    // The size is taken once: bytes appended later are left out, and a file that shrinks makes
    // ReadExactly() throw.
    const qint64 total = in.size();
    if (total >= kMostBytes)
        return false;
    const QDateTime modified = QFileInfo(in).lastModified();
    if (!startEntry(entryName, modified))
        return false;

    // The same packer as for a file packed while it is written; its stream goes straight here.
    StreamPacker packer(m_out, level);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    for (qint64 done = 0; done < total;) {
        const std::size_t want = std::size_t(std::min<qint64>(qint64(kBlock), total - done));
        ReadExactly(in, buffer.get(), want);
        // A packer that has failed ignores further bytes, so its failure is asked for once, after
        // finish().
        packer.write(buffer.get(), want);
        m_writeback.written();
        done += qint64(want);
        if (busy)
            busy();
    }
    // Has to come before endEntry(): until then blocks are still going into m_out, whose position
    // must not be moved.
    const std::unique_ptr<PackedStream> packed = packer.finish();
    // An empty file skips the loop, so its one call of `busy` happens here.
    if (busy && total == 0)
        busy();
    if (!packed)
        throw Error(packer.failure() != 0 ? SystemErrorText(packer.failure())
                                          : u"der Packer meldet einen Fehler"_s);
    return endEntry(entryName, modified, packed->crc, packed->packedSize, total);
}

bool DeflatedArchiveWriter::addPacked(const QString& source, const QByteArray& entryName,
                                      PackedStream& packed, const std::function<void()>& busy)
{
    if (packed.size >= kMostBytes)
        return false;
    // `source` gives just the modification time; the bytes come from the spool.
    const QDateTime modified = QFileInfo(source).lastModified();
    if (!startEntry(entryName, modified))
        return false;
    QTemporaryFile& spool = *packed.spool;
    errno = 0;
    // Rewinding lets the same stream be added again, for instance after an attempt that ended as
    // too large.
    if (!spool.seek(0))
        throw Error(Cause());
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    for (qint64 copied = 0; copied < packed.packedSize;) {
        const std::size_t want = std::size_t(std::min<qint64>(qint64(kBlock), packed.packedSize - copied));
        ReadExactly(spool, buffer.get(), want);
        WriteAll(m_out, buffer.get(), qint64(want));
        m_writeback.written();
        copied += qint64(want);
        if (busy)
            busy();
    }
    return endEntry(entryName, modified, packed.crc, packed.packedSize, packed.size);
}

void DeflatedArchiveWriter::finish()
{
    // The end record takes 22 bytes: signature, two disk numbers, the entry count for this disk
    // and for the whole, size and offset of the directory, and the length of an empty comment.
    QByteArray end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, std::uint32_t(m_entries));
    Put16(end, std::uint32_t(m_entries));
    Put32(end, std::uint32_t(m_directory.size()));
    // The directory begins where the last entry ended; without entries its size and offset are
    // both 0.
    Put32(end, std::uint32_t(m_offset));
    Put16(end, 0);
    WriteAll(m_out, m_directory.constData(), m_directory.size());
    WriteAll(m_out, end.constData(), end.size());
    errno = 0;
    if (!m_out.flush())
        throw Error(Cause());
}

namespace {

bool PackInto(const QString& target, const std::function<bool(DeflatedArchiveWriter&)>& add)
{
    QFile out(target);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw Error(Cause());
    DeflatedArchiveWriter writer(out);
    // The half-written target stays behind here, for the caller to remove.
    if (!add(writer))
        return false;
    writer.finish();
    errno = 0;
    out.close();
    // close() returns nothing, so a failure has to be read from the file afterwards.
    if (out.error() != QFileDevice::NoError)
        throw Error(Cause());
    return true;
}

} // namespace

bool PackSingleEntry(const QString& source, const QByteArray& entryName, const QString& target, int level,
                     const std::function<void()>& busy)
{
    return PackInto(
        target, [&](DeflatedArchiveWriter& writer) { return writer.add(source, entryName, level, busy); });
}

bool PackSingleEntry(const QString& source, const QByteArray& entryName, const QString& target,
                     PackedStream& packed, const std::function<void()>& busy)
{
    return PackInto(target, [&](DeflatedArchiveWriter& writer) {
        return writer.addPacked(source, entryName, packed, busy);
    });
}

} // namespace zz
