// The engine's thread base: a thread running `run`, stopped cooperatively.
// The body polls `running()` at least once per pass and returns when it is
// false; `stop` clears the flag, wakes the body (`onStopRequested`) and joins.
// No thread is ever ended by force.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace engine {

class CMyThread {
 public:
  CMyThread() = default;
  CMyThread(const CMyThread&) = delete;
  CMyThread& operator=(const CMyThread&) = delete;
  // Derived classes stop their thread in their own destructor; this one only
  // joins a thread that is still there.
  virtual ~CMyThread();

  virtual void run() {}
  // 0, or -1 when no thread could be created.
  virtual int start();
  // Clears the run flag and waits for the thread to end. Called on the thread
  // itself it only clears the flag. `waitMs` is kept for the callers' sake:
  // the wait lasts until the body has returned.
  virtual void stop(uint32_t waitMs);
  // Clears the run flag and wakes the body without waiting: a caller that
  // stops several threads asks all of them first, then joins each, so the
  // waits overlap instead of adding up.
  void requestStop();

  bool running() const { return runFlag_.load(std::memory_order_acquire) != 0; }
  uint32_t threadId() const { return threadId_.load(); }
  bool isOwnThread() const { return thread_.get_id() == std::this_thread::get_id(); }

 protected:
  // Wakes a body that waits on a condition of its own.
  virtual void onStopRequested() {}
  void clearRunFlag() { runFlag_.store(0, std::memory_order_release); }

 private:
  std::atomic<int> runFlag_{1};
  std::atomic<uint32_t> threadId_{0};
  std::mutex joinLock_;
  std::thread thread_;
};

}  // namespace engine
