// FIFO queues that carry actions and finished blocks between threads. A queue
// owns the elements still queued (they go with it); `pop` hands one over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace engine {

template <typename T>
class CFifoLink {
 public:
  CFifoLink() = default;
  CFifoLink(const CFifoLink&) = delete;
  CFifoLink& operator=(const CFifoLink&) = delete;
  virtual ~CFifoLink() = default;

  // The head element (now the caller's), or null when empty.
  virtual std::unique_ptr<T> pop() {
    if (items_.empty()) return nullptr;
    std::unique_ptr<T> element = std::move(items_.front());
    items_.pop_front();
    return element;
  }
  virtual int push(std::unique_ptr<T> element) {
    items_.push_back(std::move(element));
    return 0;
  }
  virtual int pushFront(std::unique_ptr<T> element) {
    items_.push_front(std::move(element));
    return 0;
  }
  virtual uint32_t count() { return static_cast<uint32_t>(items_.size()); }

 protected:
  std::deque<std::unique_ptr<T>> items_;
};

// Wakes one waiting consumer; any number of producers may notify.
class CSignal {
 public:
  // A notification already pending wakes nobody again: the consumer has yet
  // to look, and will see everything pushed before it does.
  void notify() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (pending_) return;
      pending_ = true;
    }
    cv_.notify_all();
  }
  // Waits until notified or `ms` passed; clears the notification.
  void waitFor(uint32_t ms) {
    std::unique_lock<std::mutex> guard(lock_);
    cv_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return pending_; });
    pending_ = false;
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool pending_ = false;
};

// The locked FIFO; a push also notifies the consumer's signal when one is set.
template <typename T>
class CFifoLinkEx : public CFifoLink<T> {
 public:
  explicit CFifoLinkEx(CSignal* signal = nullptr) : signal_(signal) {}
  ~CFifoLinkEx() override = default;

  std::unique_ptr<T> pop() override {
    std::unique_ptr<T> element;
    bool wake;
    {
      std::lock_guard<std::mutex> guard(lock_);
      element = CFifoLink<T>::pop();
      wake = element && waiting_ > 0 && this->items_.size() <= resumeAt_;
    }
    if (wake) drained_.notify_all();
    return element;
  }
  // Returns at once while fewer than `limit` elements are queued; else waits
  // until the queue is down to half of `limit`, so that the producers are
  // woken once per several elements taken instead of once per element. Also
  // returns when `cancel` says so (checked at least every 50 ms).
  template <typename Cancel>
  void waitBelow(uint32_t limit, Cancel cancel) {
    std::unique_lock<std::mutex> guard(lock_);
    if (this->items_.size() < limit) return;
    const size_t resume = limit / 2;
    resumeAt_ = resume;
    ++waiting_;
    while (this->items_.size() > resume && !cancel()) drained_.wait_for(guard, std::chrono::milliseconds(50));
    --waiting_;
  }
  int push(std::unique_ptr<T> element) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      CFifoLink<T>::push(std::move(element));
    }
    if (signal_) signal_->notify();
    return 0;
  }
  // Pushes without waking the consumer until `batch` elements are queued:
  // the consumer then handles several at once, and the threads hand over
  // far less often. The consumer must look at the queue on its own now and
  // then (the action thread does so every pass).
  int pushBatched(std::unique_ptr<T> element, uint32_t batch) {
    bool wake;
    {
      std::lock_guard<std::mutex> guard(lock_);
      CFifoLink<T>::push(std::move(element));
      wake = this->items_.size() >= batch;
    }
    if (wake && signal_) signal_->notify();
    return 0;
  }
  int pushFront(std::unique_ptr<T> element) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      CFifoLink<T>::pushFront(std::move(element));
    }
    if (signal_) signal_->notify();
    return 0;
  }
  uint32_t count() override {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<uint32_t>(this->items_.size());
  }

 private:
  std::mutex lock_;
  std::condition_variable drained_;
  uint32_t waiting_ = 0;   // producers in waitBelow
  size_t resumeAt_ = 0;    // the queue length they wait for
  CSignal* signal_;
};

}  // namespace engine
