#pragma once

#include "support/EarlyWriteback.h"

#include <cstdint>
#include <functional>
#include <QByteArray>
#include <QString>

class QFileDevice;
class QDateTime;

namespace zz {

struct PackedStream;

// Writes a new zip archive into `out` (open for writing, empty) entry by entry, each file
// packed as PackSingleEntry packs it.
class DeflatedArchiveWriter {
public:
    explicit DeflatedArchiveWriter(QFileDevice& out);
    // Adds `source` as `entryName`. Returns false when the file or the archive grows too large
    // for an archive without zip64 extensions (`out` is then of no use). Throws zz::Error with
    // the cause when the file cannot be read or the archive not written.
    bool add(const QString& source, const QByteArray& entryName, int level,
             const std::function<void()>& busy = {});
    // Adds `source` as `entryName` with its bytes as `packed` holds them (of the file's size, which
    // the caller has checked), copying the stream without packing again. As add() otherwise.
    bool addPacked(const QString& source, const QByteArray& entryName, PackedStream& packed,
                   const std::function<void()>& busy = {});
    // Writes the central directory and flushes. Throws zz::Error.
    void finish();

private:
    // Writes the local header of an entry with its sizes still open; false when the archive is
    // already too large for another entry.
    bool startEntry(const QByteArray& entryName, const QDateTime& modified);
    // Fills in the sizes of the entry begun last and lists it for the central directory.
    bool endEntry(const QByteArray& entryName, const QDateTime& modified, std::uint32_t crc, qint64 packed,
                  qint64 size);

    QFileDevice& m_out;
    EarlyWriteback m_writeback;
    qint64 m_offset = 0;
    QByteArray m_directory;
    int m_entries = 0;
    qint64 m_headerOffset = 0; // of the entry begun last
    qint64 m_headerSize = 0;
};

// Packs the file `source` into a new zip archive `target` that holds it as its one entry
// `entryName`, deflated at `level` by the block packer (StreamPacker): the file is cut into blocks
// that several threads deflate at once, each block primed with the 32 KiB before it, and joined
// into one deflate stream (as parallel gzip does), so packing a large file takes a fraction of the
// time of one thread.
// The entry can then be copied into another archive without packing it again.
// Returns false for a file too large for an entry without zip64 extensions (`target` is then of
// no use).
// Throws zz::Error with the cause when the file cannot be read or the archive not written.
// `busy` is called after every few megabytes, so that a window keeps repainting.
bool PackSingleEntry(const QString& source, const QByteArray& entryName, const QString& target, int level,
                     const std::function<void()>& busy = {});
// The same with the file's bytes as `packed` holds them (of the file's size).
bool PackSingleEntry(const QString& source, const QByteArray& entryName, const QString& target,
                     PackedStream& packed, const std::function<void()>& busy = {});

} // namespace zz
