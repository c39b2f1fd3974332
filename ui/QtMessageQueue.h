// The UI thread's message queue on the Qt event loop: posted messages become
// queued events (Post may be called from any thread), timers are QTimers on
// the UI thread. Every message goes to one handler.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>

#include "app/UiServices.h"

class QTimer;

class QtMessageQueue : public QObject, public app::IMessageQueue {
  Q_OBJECT
 public:
  using Handler = std::function<void(const app::UiMessage&)>;
  explicit QtMessageQueue(QObject* parent = nullptr);
  ~QtMessageQueue() override;

  void SetHandler(Handler handler) { handler_ = std::move(handler); }
  bool Post(unsigned id, int64_t wParam, int64_t lParam) override;
  bool SetTimer(unsigned timerId, unsigned periodMs) override;
  bool KillTimer(unsigned timerId) override;
  bool TimerRunning(unsigned timerId) const;
  // No more messages are handed out (the window is going away).
  void Close() { closed_ = true; }

 protected:
  void customEvent(QEvent* event) override;

 private:
  void Deliver(const app::UiMessage& message);

  Handler handler_;
  std::map<unsigned, std::unique_ptr<QTimer>> timers_;
  bool closed_ = false;
};
