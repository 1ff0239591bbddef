/*
 * Starts helper threads, but returns an empty std::thread while a refusal is active or the system
 * has none.
 */
#include "support/ThreadStart.h"

#include <atomic>
#include <system_error>

namespace zz {

namespace {

// A count, not a flag: overlapping refusals end with the last one.
std::atomic<int> g_refusers = 0;

} // namespace

std::thread StartHelperThread(std::function<void()> work)
{
    if (g_refusers.load(std::memory_order_relaxed) > 0)
        return {};
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error&) {
        return {}; // no thread to be had
    }
}

RefuseHelperThreads::RefuseHelperThreads()
{
    ++g_refusers;
}

RefuseHelperThreads::~RefuseHelperThreads()
{
    --g_refusers;
}

} // namespace zz
