#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zz {

// Hands items from one producer thread to one consumer thread, in order, at most `capacity`
// ahead, so memory stays bounded however far the producer could run. Items the consumer is done
// with go back to the producer for reuse (their buffers keep their size).
//
// The producer loops: waitForRoom(), fill the item, push(); at the end finish(), with the
// exception that ended it early if any. The consumer calls pop() until it gives std::nullopt,
// and stop() when it leaves early (before it joins the producer's thread).
template <typename T> class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : m_capacity(capacity) {}

    // Producer: waits until fewer than `capacity` items are waiting and hands a returned item to
    // `reuse` when there is one (else leaves it alone). False once the consumer has stopped.
    bool waitForRoom(T& reuse)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stop || m_full.size() < m_capacity; });
        if (m_stop)
            return false;
        if (!m_spare.empty()) {
            reuse = std::move(m_spare.back());
            m_spare.pop_back();
        }
        return true;
    }

    // Producer: hands an item on.
    void push(T item)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_full.push_back(std::move(item));
        }
        m_changed.notify_all();
    }

    // Producer: there are no more items; the consumer gets `failure` (if any) after the last.
    void finish(std::exception_ptr failure = nullptr)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_failure = std::move(failure);
            m_done = true;
        }
        m_changed.notify_all();
    }

    // The consumer has stopped; the producer may look between two waits, without the lock.
    bool stopped() const { return m_stop; }

    // Consumer: the next item, waiting for it; std::nullopt after the last one, or the
    // producer's failure thrown there.
    std::optional<T> pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_full.empty() || m_done; });
        if (m_full.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return std::nullopt;
        }
        T item = std::move(m_full.front());
        m_full.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return item;
    }

    // Consumer: gives an item it has read back for reuse.
    void recycle(T item)
    {
        const std::lock_guard lock(m_mutex);
        m_spare.push_back(std::move(item));
    }

    // Consumer: it wants no more items; a producer waiting for room returns.
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }

private:
    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_full; // waiting, in order
    std::vector<T> m_spare;
    std::exception_ptr m_failure;
    bool m_done = false;
    std::atomic<bool> m_stop = false;
};

} // namespace zz
