#pragma once

#include "support/SignalCleanup.h"

#include <cstdint>
#include <memory>
#include <QtGlobal>

class QTemporaryFile;

namespace zz {

// A file's bytes deflated by the block packer (StreamPacker), as DeflatedArchiveWriter::add
// deflates the file: the stream kept in a spool file until it goes into an archive (no spool when
// the packer wrote the stream straight into an archive).
struct PackedStream {
    PackedStream();
    ~PackedStream();
    std::unique_ptr<QTemporaryFile> spool; // the deflate stream from its start
    CleanupOnSignal removeSpoolOnSignal;   // a signal that ends the program takes the spool along
    qint64 size = 0;                       // of the bytes before packing
    qint64 packedSize = 0;
    std::uint32_t crc = 0;
};

} // namespace zz
