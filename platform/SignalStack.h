// Threads of the program with an alternate signal stack, so that the crash
// handler can still run (and write its report) when a thread has used up its
// own stack.
#pragma once

#include <cstddef>
#include <thread>
#include <utility>

namespace platform {

// Gives the calling thread an alternate signal stack of its own for as long
// as this object lives (on the thread's own stack, at its outermost frame).
// Does nothing when the thread already has one (the main thread's is set up
// by the crash handler).
class ThreadSignalStack {
 public:
  ThreadSignalStack();
  ~ThreadSignalStack();
  ThreadSignalStack(const ThreadSignalStack&) = delete;
  ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

  // True when the calling thread has an alternate signal stack.
  static bool CurrentThreadHasOne();

 private:
  void* memory_ = nullptr;
  size_t size_ = 0;
};

// std::thread whose body runs with a ThreadSignalStack. Every thread the
// program starts itself is made with this.
template <typename Fn, typename... Args>
std::thread StartThread(Fn&& fn, Args&&... args) {
  return std::thread(
      [](auto&& body, auto&&... bodyArgs) {
        ThreadSignalStack stack;
        std::forward<decltype(body)>(body)(std::forward<decltype(bodyArgs)>(bodyArgs)...);
      },
      std::forward<Fn>(fn), std::forward<Args>(args)...);
}

}  // namespace platform
