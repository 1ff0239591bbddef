#include "support/LargeMemory.h"

#include "support/Platform.h"
#include "support/ThreadStart.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace zz {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this an allocation is ordinary heap memory: a mapping of its own is not worth it.
constexpr std::size_t kSmall = std::size_t(1) << 20;

} // namespace

void LargeMemoryRelease::operator()(char* data) const noexcept
{
    if (data == nullptr)
        return;
    if (size == 0)
        delete[] data;
    else
        platform::Unmap(data, size, kHugePage);
}

LargeMemory AllocateLarge(std::size_t size)
{
    if (size < kSmall)
        return LargeMemory(new char[std::max<std::size_t>(size, 1)], LargeMemoryRelease{0});
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < size || rounded > SIZE_MAX - kHugePage)
        throw std::bad_alloc();
    char* data = platform::MapAligned(rounded, kHugePage);
    if (data == nullptr)
        throw std::bad_alloc();
    return LargeMemory(data, LargeMemoryRelease{rounded});
}

void AdviseHugePages(void* data, std::size_t size)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t end = (start + size) / kHugePage * kHugePage;
    if (end > first)
        platform::AdviseHugePages(reinterpret_cast<void*>(first), end - first);
}

namespace {

class Prefaulter {
public:
    static Prefaulter& instance()
    {
        static Prefaulter prefaulter;
        return prefaulter;
    }

    ~Prefaulter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    LargeMemory take()
    {
        LargeMemory block;
        {
            std::unique_lock lock(m_mutex);
            if (!m_started) {
                m_started = true;
                m_thread = StartHelperThread([this] { run(); });
                if (!m_thread.joinable())
                    m_stop = true; // no helper to be had: every block is mapped here
            }
            if (!m_ready.empty()) {
                block = std::move(m_ready.front());
                m_ready.pop_front();
            }
        }
        m_changed.notify_all();
        return block ? std::move(block) : AllocateLarge(LargeBlockSize);
    }

private:
    static constexpr std::size_t kAhead = 4;

    void run()
    {
        // Only spare time: a block the helper has not made ready yet is mapped by the thread
        // that takes it, so the helper never holds the run up, while the reading of the rows on
        // the other core must not wait for it.
        platform::LowerThreadPriority();
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kAhead; });
                if (m_stop)
                    return;
            }
            LargeMemory block;
            try {
                block = AllocateLarge(LargeBlockSize);
            } catch (const std::bad_alloc&) {
                return; // the thread that asks next finds out for itself
            }
            volatile char* bytes = block.get();
            for (std::size_t i = 0; i < LargeBlockSize; i += 4096)
                bytes[i] = 0;
            const std::lock_guard lock(m_mutex);
            m_ready.push_back(std::move(block));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<LargeMemory> m_ready;
    std::thread m_thread;
    bool m_started = false;
    bool m_stop = false;
};

} // namespace

LargeMemory TakeLargeBlock()
{
    return Prefaulter::instance().take();
}

struct PagesAhead::Helper {
    static constexpr std::size_t kAhead = std::size_t(16) << 20;
    static constexpr std::size_t kStep = std::size_t(2) << 20;

    char* begin = nullptr;
    std::size_t size = 0;
    std::atomic<std::size_t> filled{0};
    std::size_t told = 0; // the writer's side: `filled` when it last woke the helper
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::thread thread;

    void run()
    {
        std::size_t done = 0;
        for (;;) {
            std::size_t target = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    target = std::min(size, filled.load() + kAhead) / kStep * kStep;
                    return stop || target > done;
                });
                if (stop)
                    return;
            }
            if (!platform::PopulatePages(begin + done, target - done))
                return; // not supported here: the writer's thread clears its pages itself
            done = target;
        }
    }
};

PagesAhead::PagesAhead(void* data, std::size_t size)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + 4095) / 4096 * 4096;
    const std::uintptr_t end = (start + size) / 4096 * 4096;
    if (end <= first || !platform::CanPopulatePages())
        return;
    auto helper = std::make_unique<Helper>();
    helper->begin = reinterpret_cast<char*>(first);
    helper->size = end - first;
    Helper* h = helper.get();
    helper->thread = StartHelperThread([h] { h->run(); });
    if (!helper->thread.joinable())
        return; // no helper to be had: the writer faults its own pages
    m_helper = std::move(helper);
}

PagesAhead::~PagesAhead()
{
    if (!m_helper)
        return;
    {
        const std::lock_guard lock(m_helper->mutex);
        m_helper->stop = true;
    }
    m_helper->changed.notify_all();
    m_helper->thread.join();
}

void PagesAhead::advance(std::size_t filled)
{
    if (!m_helper)
        return;
    m_helper->filled.store(filled, std::memory_order_relaxed);
    if (filled >= m_helper->told + Helper::kStep) {
        m_helper->told = filled;
        {
            const std::lock_guard lock(m_helper->mutex);
        }
        m_helper->changed.notify_one();
    }
}

} // namespace zz
