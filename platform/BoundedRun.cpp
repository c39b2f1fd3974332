/*
 * Both the runner thread and the caller hold the work and its completion flag through shared
 * pointers, so a detached runner still owns them after RunWithin returns. The caller waits on the
 * condition variable until the flag is set or the limit passes.
 */
#include "platform/BoundedRun.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/SignalStack.h"

namespace platform {

namespace {

struct Completion {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
};

}  // namespace

bool RunWithin(std::function<void()> work, std::chrono::milliseconds limit) {
  auto completion = std::make_shared<Completion>();
  auto job = std::make_shared<std::function<void()>>(std::move(work));
  std::thread runner;
  try {
    runner = StartThread([completion, job] {
      (*job)();
      std::lock_guard<std::mutex> guard(completion->lock);
      completion->finished = true;
      completion->done.notify_all();
    });
  } catch (const std::system_error&) {
    (*job)();
    return true;
  }
  bool finished;
  {
    std::unique_lock<std::mutex> guard(completion->lock);
    // The predicate covers spurious wakeups and a notify sent before the wait began.
    finished = completion->done.wait_for(guard, limit, [&] { return completion->finished; });
  }
  // A std::thread must be joined or detached before it is destroyed, or std::terminate is called.
  if (finished) runner.join();
  else runner.detach();
  return finished;
}

}  // namespace platform
