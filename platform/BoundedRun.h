// Work that must not hold its caller for ever: a shutdown step waits for
// threads it cannot force to end, and the program's exit must still happen.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Runs `work` on a thread of its own and waits at most `limit` for it.
// True when it finished in time. Otherwise the thread is left running on its
// own (detached) and false is returned: `work` must own everything it
// touches (capture by value or shared pointer), since the caller goes on.
// When no thread can be started the work runs on the calling thread.
bool RunWithin(std::function<void()> work, std::chrono::milliseconds limit);

}  // namespace platform
