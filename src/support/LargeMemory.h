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

// At least `size` bytes, not zeroed (below 1 MiB ordinary heap memory). Throws std::bad_alloc
// when there is no memory.
LargeMemory AllocateLarge(std::size_t size);

// Blocks of LargeBlockSize bytes for buffers that grow block by block. A helper thread keeps a
// few of them touched ahead, so that the system clears their pages there and not on the thread
// that fills them (on a 1,000,000-row run that was about a tenth of the run's thread).
constexpr std::size_t LargeBlockSize = std::size_t(4) << 20;
LargeMemory TakeLargeBlock();

// Asks for huge pages for the whole 2 MiB pages inside [data, data + size) of an allocation that
// is not written yet; a hint only, which the system may ignore.
void AdviseHugePages(void* data, std::size_t size);

// Populates the pages of a buffer on a thread of its own a little ahead of a writer that fills
// it from the front, so that the system clears them there and not on the writer's thread. The
// writer says how far it got with advance(). Populating never changes what the pages hold.
class PagesAhead {
public:
    PagesAhead(void* data, std::size_t size);
    ~PagesAhead();
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    void advance(std::size_t filled);

private:
    struct Helper;
    std::unique_ptr<Helper> m_helper;
};

} // namespace zz
