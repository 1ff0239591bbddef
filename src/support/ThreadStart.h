#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace zz {

// True while a test makes every StartThread fail.
bool ThreadStartFails();
// Makes every StartThread of the process fail as when the system has no thread to give, so
// that a test sees each helper thread's fallback at work.
void SetThreadStartFailsForTesting(bool fails);

// Starts a helper thread as std::thread does; throws std::system_error when no thread can be
// had. Every caller has a fallback for that.
template <typename Function, typename... Arguments>
std::thread StartThread(Function&& function, Arguments&&... arguments)
{
    if (ThreadStartFails())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}

} // namespace zz
