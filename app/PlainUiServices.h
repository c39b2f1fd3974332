// A plain UI thread queue that a console loop (or a test) pumps itself.
// Recording message boxes and preset folder choosers for tests live in
// tests/support/UiDoubles.h.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "app/UiServices.h"

namespace app {

// Milliseconds of some monotonic clock.
using UiClock = std::function<uint64_t()>;

class PlainMessageQueue : public IMessageQueue {
 public:
  // `clock` decides when timers are due (the real monotonic clock when none
  // is given).
  explicit PlainMessageQueue(UiClock clock = UiClock());

  bool Post(unsigned id, int64_t wParam, int64_t lParam) override;
  bool SetTimer(unsigned timerId, unsigned periodMs) override;
  bool KillTimer(unsigned timerId) override;

  // The next message: a posted one first, then a due timer (earliest first).
  // Waits up to `timeoutMs` of real time for one to arrive; empty after that.
  // A timer that fell behind ticks once and is rescheduled from now.
  std::optional<UiMessage> PumpOnce(int timeoutMs);

  // Stops taking messages and wakes a waiting PumpOnce.
  void Close();

  size_t PendingPosts() const;
  bool TimerRunning(unsigned timerId) const;

 private:
  struct Timer {
    unsigned periodMs = 0;
    uint64_t due = 0;
  };
  std::optional<UiMessage> TakeLocked(uint64_t now);

  UiClock clock_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<UiMessage> posts_;
  std::map<unsigned, Timer> timers_;
  bool closed_ = false;
};

}  // namespace app
