#pragma once

#include <cstddef>
#include <memory>

namespace zz {

// Memory for big buffers that a run fills once: whole huge pages where the system has them, so
// that filling hundreds of megabytes costs a few hundred page faults instead of a quarter million.
struct LargeMemoryRelease {
    std::size_t size = 0;
    void operator()(char* data) const noexcept;
};
using LargeMemory = std::unique_ptr<char[], LargeMemoryRelease>;

// At least `size` bytes, not zeroed. Throws std::bad_alloc when there is no memory.
LargeMemory AllocateLarge(std::size_t size);

// Asks for huge pages for the whole 2 MiB pages inside [data, data + size) of an allocation that
// is not written yet; a hint only, which the system may ignore.
void AdviseHugePages(void* data, std::size_t size);

} // namespace zz
