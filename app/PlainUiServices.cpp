/*
 * A mutex-guarded queue of posted messages and periodic timers that one thread drains through
 * PumpOnce while other threads post. Post and SetTimer wake a waiting pump through the condition
 * variable. Close refuses later posts and timers and makes a pump with nothing left to take return
 * empty. When timers are due is decided by the injected clock, while the wait itself uses
 * steady_clock.
 */
#include "app/PlainUiServices.h"

#include <chrono>

#include "platform/Tick.h"

namespace app {

PlainMessageQueue::PlainMessageQueue(UiClock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return platform::TickCount64(); };
}

bool PlainMessageQueue::Post(unsigned id, int64_t wParam, int64_t lParam) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return false;
    posts_.push_back(UiMessage{UiMessage::Kind::kPosted, id, wParam, lParam});
  }
  wake_.notify_one();
  return true;
}

bool PlainMessageQueue::SetTimer(unsigned timerId, unsigned periodMs) {
  // A zero period would leave a timer due again at once after every tick, so it is raised to 1 ms.
  if (periodMs == 0) periodMs = 1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return false;
    // Setting an existing id replaces it; the first tick comes one period from now.
    timers_[timerId] = Timer{periodMs, clock_() + periodMs};
  }
  wake_.notify_one();
  return true;
}

bool PlainMessageQueue::KillTimer(unsigned timerId) {
  std::lock_guard<std::mutex> guard(lock_);
  return timers_.erase(timerId) > 0;
}

void PlainMessageQueue::Close() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
  }
  wake_.notify_all();
}

size_t PlainMessageQueue::PendingPosts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return posts_.size();
}

bool PlainMessageQueue::TimerRunning(unsigned timerId) const {
  std::lock_guard<std::mutex> guard(lock_);
  return timers_.count(timerId) != 0;
}

// The caller holds lock_. Posted messages always come before timers.
std::optional<UiMessage> PlainMessageQueue::TakeLocked(uint64_t now) {
  if (!posts_.empty()) {
    UiMessage m = posts_.front();
    posts_.pop_front();
    return m;
  }
  Timer* earliest = nullptr;
  unsigned earliestId = 0;
  for (auto& [id, t] : timers_) {
    // Among due timers the earliest wins; on equal due times the lower id wins, since the map
    // iterates in id order and the comparison is strict.
    if (t.due <= now && (!earliest || t.due < earliest->due)) {
      earliest = &t;
      earliestId = id;
    }
  }
  if (!earliest) return std::nullopt;
  earliest->due += earliest->periodMs;
  // For example, with period 100, due 1000 and now 1350: due becomes 1100, which is still behind,
  // so it is set to 1450 and the missed ticks are dropped.
  if (earliest->due <= now) earliest->due = now + earliest->periodMs;
  return UiMessage{UiMessage::Kind::kTimer, earliestId, 0, 0};
}

std::optional<UiMessage> PlainMessageQueue::PumpOnce(int timeoutMs) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    const uint64_t now = clock_();
    if (auto m = TakeLocked(now)) return m;
    if (closed_) return std::nullopt;
    auto wakeAt = deadline;
    for (const auto& [id, t] : timers_) {
      const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(t.due - now);
      if (due < wakeAt) wakeAt = due;
    }
    // A timeout of 0 or less allows one take attempt and then returns empty.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // The wait can end early or spuriously; the loop takes another look each time.
    wake_.wait_until(guard, wakeAt);
  }
}

}  // namespace app
