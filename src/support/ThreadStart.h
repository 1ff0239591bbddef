#pragma once

#include <functional>
#include <thread>

namespace zz {

// Starts a helper thread that runs `work`. Gives a thread that is not joinable when none can be
// started (the system has none left, or a test refuses them): every caller then does the work
// without it, mostly in step on its own thread, with the same outcome.
std::thread StartHelperThread(std::function<void()> work);

// While one lives, StartHelperThread starts no thread, so that tests go through the path a
// program takes when the system has no thread to give.
class RefuseHelperThreads {
public:
    RefuseHelperThreads();
    ~RefuseHelperThreads();
    RefuseHelperThreads(const RefuseHelperThreads&) = delete;
    RefuseHelperThreads& operator=(const RefuseHelperThreads&) = delete;
};

} // namespace zz
