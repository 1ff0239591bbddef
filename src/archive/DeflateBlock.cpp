#include "archive/DeflateBlock.h"

#include <algorithm>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace zz {

void Deflate(DeflateBlock& block, int level)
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

} // namespace zz
