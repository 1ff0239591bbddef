#include "support/LargeMemory.h"

#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace zz {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

} // namespace

#ifdef __linux__

void LargeMemoryRelease::operator()(char* data) const noexcept
{
    if (data != nullptr)
        munmap(data, size);
}

LargeMemory AllocateLarge(std::size_t size)
{
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < size || rounded > SIZE_MAX - kHugePage)
        throw std::bad_alloc();
    // Mapped with a huge page of room to spare, then trimmed to a huge-page boundary at both ends.
    void* mapped =
        mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::size_t after = kHugePage - (aligned - start);
    if (after > 0)
        munmap(reinterpret_cast<void*>(aligned + rounded), after);
    madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    return LargeMemory(reinterpret_cast<char*>(aligned), LargeMemoryRelease{rounded});
}

void AdviseHugePages(void* data, std::size_t size)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t end = (start + size) / kHugePage * kHugePage;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

#else

void LargeMemoryRelease::operator()(char* data) const noexcept
{
    delete[] data;
}

LargeMemory AllocateLarge(std::size_t size)
{
    return LargeMemory(new char[size], LargeMemoryRelease{size});
}

void AdviseHugePages(void*, std::size_t) {}

#endif

} // namespace zz
