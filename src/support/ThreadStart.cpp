#include "support/ThreadStart.h"

#include <atomic>

namespace zz {

namespace {

std::atomic<bool> g_fails{false};

} // namespace

bool ThreadStartFails()
{
    return g_fails.load(std::memory_order_relaxed);
}

void SetThreadStartFailsForTesting(bool fails)
{
    g_fails.store(fails, std::memory_order_relaxed);
}

} // namespace zz
