/*
 * Implements the cooperative thread base: start launches a thread that records its id and then
 * runs the body, requestStop clears the flag and wakes the body, and stop and the destructor join
 * under joinLock_, so a second caller finds the thread no longer joinable.
 */
#include "engine/MyThread.h"

#include "platform/Tick.h"
#include "platform/SignalStack.h"

namespace engine {

CMyThread::~CMyThread() {
  runFlag_.store(0);
  std::lock_guard<std::mutex> guard(joinLock_);
  if (thread_.joinable()) {
    // An object destroyed on its own thread cannot join itself, so it detaches instead.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
}

int CMyThread::start() {
  std::lock_guard<std::mutex> guard(joinLock_);
  if (thread_.joinable()) return -1;
  try {
    thread_ = platform::StartThread([this] {
      threadId_.store(static_cast<uint32_t>(platform::CurrentThreadId()));
      run();
    });
  } catch (...) {
    return -1;
  }
  return 0;
}

void CMyThread::requestStop() {
  runFlag_.store(0, std::memory_order_release);
  onStopRequested();
}

void CMyThread::stop(uint32_t /*waitMs*/) {
  requestStop();
  // Called from the body itself, stop only clears the flag, since a thread joining itself would
  // fail.
  if (isOwnThread()) return;
  std::lock_guard<std::mutex> guard(joinLock_);
  if (thread_.joinable()) thread_.join();
}

}  // namespace engine
