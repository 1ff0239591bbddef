#pragma once

#include "support/Writeback.h"

#include <functional>
#include <QByteArray>
#include <QString>

class QFileDevice;

namespace zz {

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
    // Writes the central directory and flushes. Throws zz::Error.
    void finish();

private:
    QFileDevice& m_out;
    EarlyWriteback m_writeback;
    qint64 m_offset = 0;
    QByteArray m_directory;
    int m_entries = 0;
};

// Packs the file `source` into a new zip archive `target` that holds it as its one entry
// `entryName`, deflated at `level`. The file is cut into blocks that several threads deflate at
// once, each block primed with the 32 KiB before it, and joined into one deflate stream (as
// parallel gzip does), so packing a large file takes a fraction of the time of one thread.
// The entry can then be copied into another archive without packing it again.
// Returns false for a file too large for an entry without zip64 extensions (`target` is then of
// no use).
// Throws zz::Error with the cause when the file cannot be read or the archive not written.
// `busy` is called after every few megabytes, so that a window keeps repainting.
bool PackSingleEntry(const QString& source, const QByteArray& entryName, const QString& target, int level,
                     const std::function<void()>& busy = {});

} // namespace zz
