// What the core asks of a front end: message boxes, a folder chooser and the
// UI thread's message queue with its timers. A window front end and the
// console front end each implement them; app/PlainUiServices.h has a plain
// queue for simple loops.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// A plain box with the text, the title and an OK button.
class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  virtual void Show(const std::string& text, const std::string& title) = 0;
};

// Lets the user choose a folder; empty when the user cancels.
class IFolderChooser {
 public:
  virtual ~IFolderChooser() = default;
  virtual std::string ChooseFolder(const std::string& title, const std::string& initialFolder) = 0;
};

// One message for the UI thread: a posted message or a timer's tick.
struct UiMessage {
  enum class Kind { kPosted, kTimer };
  Kind kind = Kind::kPosted;
  unsigned id = 0;         // message id, or timer id
  int64_t wParam = 0;
  int64_t lParam = 0;
};

// The UI thread's queue. Post may be called from any thread; timers tick on
// the UI thread as messages of kind kTimer.
class IMessageQueue {
 public:
  virtual ~IMessageQueue() = default;
  // False when the queue no longer takes messages.
  virtual bool Post(unsigned id, int64_t wParam, int64_t lParam) = 0;
  // Starts (or restarts with a new period) the timer `timerId`.
  virtual bool SetTimer(unsigned timerId, unsigned periodMs) = 0;
  // Stops the timer; false when it was not running.
  virtual bool KillTimer(unsigned timerId) = 0;
};

}  // namespace app
