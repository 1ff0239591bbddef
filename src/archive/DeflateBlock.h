#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zz {

// A file is packed in blocks of this size, each primed with the window before it (as far as
// back references reach), every block but the last ending on a byte boundary, so that blocks
// packed at once on several threads join into one deflate stream, as parallel gzip does. The
// stream depends only on the bytes: packing a written file and packing it while it is written
// give the same.
inline constexpr std::size_t DeflateBlockSize = std::size_t(4) << 20;
inline constexpr std::size_t DeflateWindow = 32768;

// One block of a file and what deflating it gave.
struct DeflateBlock {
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

// Deflates the block at `level` (our packer's scale, 0 to 3) into `packed` and takes its CRC-32;
// `failed` tells of a fault of the packer.
void Deflate(DeflateBlock& block, int level);

} // namespace zz
