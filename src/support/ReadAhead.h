#pragma once

#include "support/BoundedQueue.h"
#include "support/ThreadStart.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace zz {

// Fills batches on a helper thread, at most `ahead` of the one being read, and hands them over
// in order. The filler fills one (cleared) batch per call and returns whether more may follow;
// what it throws reaches the reader after every batch before it, the batch it was filling
// included when that holds anything. Batch needs clear() and empty(), and keeps its buffers
// across clear() so batches are reused.
//
// Where no thread can be started, or before start(), it runs in step: next() fills each batch
// on the reader's thread, with the same order and the same failures.
template <typename Batch> class ReadAhead {
public:
    using Fill = std::function<bool(Batch&)>;

    ReadAhead(std::size_t ahead, Fill fill) : m_fill(std::move(fill)), m_queue(ahead) {}
    ~ReadAhead() { stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts filling ahead on a thread of its own; false when no thread could be started (the
    // batches are then filled in step).
    bool start()
    {
        if (!m_worker.joinable() && !m_started)
            m_worker = StartHelperThread([this] { run(); });
        m_started = true;
        return m_worker.joinable();
    }
    bool threaded() const { return m_worker.joinable(); }

    // The next batch, valid until the next call; nullptr after the last. Throws the filler's
    // failure once the batches before it were handed out, and again on every later call.
    Batch* next()
    {
        if (m_worker.joinable())
            return nextAhead();
        return nextInStep();
    }

    // The reader wants no more batches: a filler waiting for room returns, and the thread is
    // joined. For the filler: it may look at stopping() to end a long batch early.
    void stop()
    {
        m_queue.stop();
        if (m_worker.joinable())
            m_worker.join();
    }
    bool stopping() const { return m_queue.stopped(); }

private:
    Batch* nextAhead()
    {
        if (m_current) {
            m_queue.recycle(std::move(*m_current));
            m_current.reset();
        }
        std::optional<Batch> item = m_queue.pop(); // throws the filler's failure
        if (!item)
            return nullptr;
        m_current = std::move(item);
        return &*m_current;
    }

    Batch* nextInStep()
    {
        if (!m_current)
            m_current.emplace();
        do {
            if (m_failure)
                std::rethrow_exception(m_failure);
            if (m_done)
                return nullptr;
            m_current->clear();
            try {
                m_done = !m_fill(*m_current);
            } catch (...) {
                m_failure = std::current_exception(); // after what the batch holds
            }
        } while (m_current->empty());
        return &*m_current;
    }

    void run()
    {
        try {
            Batch batch;
            for (;;) {
                if (!m_queue.waitForRoom(batch))
                    return; // the reader is gone
                batch.clear();
                bool more = false;
                try {
                    more = m_fill(batch);
                } catch (...) {
                    if (!batch.empty())
                        m_queue.push(std::move(batch));
                    m_queue.finish(std::current_exception());
                    return;
                }
                if (!batch.empty())
                    m_queue.push(std::move(batch));
                if (!more) {
                    m_queue.finish();
                    return;
                }
                batch = Batch();
            }
        } catch (...) {
            m_queue.finish(std::current_exception());
        }
    }

    Fill m_fill;
    BoundedQueue<Batch> m_queue;
    std::optional<Batch> m_current; // the batch the reader holds
    std::exception_ptr m_failure;   // in step: the failure after the batch handed out
    bool m_done = false;            // in step: the filler said no more
    bool m_started = false;
    std::thread m_worker; // last: it is joined before the rest is gone
};

} // namespace zz
