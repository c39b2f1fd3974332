/*
 * Hands app::UiMessage values to a single handler through the Qt event loop. Post wraps each
 * message in a custom event posted to this object. Each timer is a QTimer created on first use,
 * whose timeout builds a timer message. Both paths end in Deliver, which drops messages after
 * Close or while no handler is set.
 */
#include "ui/QtMessageQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

// Registered once during static initialisation, so the type id does not clash with other custom
// event types.
const QEvent::Type kPostedType = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedEvent : public QEvent {
 public:
  explicit PostedEvent(const app::UiMessage& message) : QEvent(kPostedType), message_(message) {}
  const app::UiMessage& Message() const { return message_; }

 private:
  app::UiMessage message_;
};

}  // namespace

QtMessageQueue::QtMessageQueue(QObject* parent) : QObject(parent) {}

QtMessageQueue::~QtMessageQueue() = default;

bool QtMessageQueue::Post(unsigned id, int64_t wParam, int64_t lParam) {
  // After Close, Post refuses and returns false; events that were already posted are still dropped
  // by Deliver.
  if (closed_) return false;
  app::UiMessage message;
  message.kind = app::UiMessage::Kind::kPosted;
  message.id = id;
  message.wParam = wParam;
  message.lParam = lParam;
  // postEvent is thread-safe and takes ownership of the event.
  QCoreApplication::postEvent(this, new PostedEvent(message));
  return true;
}

bool QtMessageQueue::SetTimer(unsigned timerId, unsigned periodMs) {
  // operator[] inserts an empty entry on first use, which is filled below; later calls reuse the
  // existing timer with the new period.
  auto& timer = timers_[timerId];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::CoarseTimer);
    connect(timer.get(), &QTimer::timeout, this, [this, timerId] {
      app::UiMessage message;
      message.kind = app::UiMessage::Kind::kTimer;
      message.id = timerId;
      Deliver(message);
    });
  }
  // start restarts a timer that is already running, so the period counts from this call.
  timer->start(static_cast<int>(periodMs));
  return true;
}

bool QtMessageQueue::KillTimer(unsigned timerId) {
  auto it = timers_.find(timerId);
  // False for an unknown id or a stopped timer; the QTimer is kept for reuse.
  if (it == timers_.end() || !it->second->isActive()) return false;
  it->second->stop();
  return true;
}

bool QtMessageQueue::TimerRunning(unsigned timerId) const {
  auto it = timers_.find(timerId);
  return it != timers_.end() && it->second->isActive();
}

void QtMessageQueue::customEvent(QEvent* event) {
  // Custom events of any other type are ignored.
  if (event->type() == kPostedType) Deliver(static_cast<PostedEvent*>(event)->Message());
}

void QtMessageQueue::Deliver(const app::UiMessage& message) {
  if (!closed_ && handler_) handler_(message);
}
