// Plain UI services: a message box that records what it was asked to show,
// a folder chooser with a preset answer, and a message queue that a test or a
// console loop pumps itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/UiServices.h"

namespace app {

class RecordingMessageBox : public IMessageBox {
 public:
  struct Shown {
    std::string text;
    std::string title;
  };
  void Show(const std::string& text, const std::string& title) override;
  std::vector<Shown> Texts() const;

 private:
  mutable std::mutex lock_;
  std::vector<Shown> shown_;
};

class PresetFolderChooser : public IFolderChooser {
 public:
  explicit PresetFolderChooser(std::string answer = std::string()) : answer_(std::move(answer)) {}
  std::string ChooseFolder(const std::string& title, const std::string& initialFolder) override;
  int Calls() const { return calls_; }

 private:
  std::string answer_;
  int calls_ = 0;
};

// Milliseconds of some monotonic clock.
using UiClock = std::function<uint64_t()>;

// A clock a test moves by hand.
class FakeClock {
 public:
  uint64_t Now() const { return now_; }
  void Advance(uint64_t ms) { now_ += ms; }
  UiClock AsClock() {
    return [this] { return now_; };
  }

 private:
  uint64_t now_ = 0;
};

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
