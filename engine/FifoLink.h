// FIFO queues that carry actions and finished blocks between threads. A queue
// owns the elements still queued and deletes them when it goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace engine {

template <typename T>
class CFifoLink {
 public:
  CFifoLink() = default;
  CFifoLink(const CFifoLink&) = delete;
  CFifoLink& operator=(const CFifoLink&) = delete;
  ~CFifoLink() {
    for (T* element : items_) delete element;
  }

  // The head element (now the caller's), or null when empty.
  virtual T* pop() {
    if (items_.empty()) return nullptr;
    T* element = items_.front();
    items_.pop_front();
    return element;
  }
  virtual int push(T* element) {
    items_.push_back(element);
    return 0;
  }
  virtual int pushFront(T* element) {
    items_.push_front(element);
    return 0;
  }
  virtual uint32_t count() { return static_cast<uint32_t>(items_.size()); }

 protected:
  std::deque<T*> items_;
};

// Wakes one waiting consumer; any number of producers may notify.
class CSignal {
 public:
  void notify() {
    {
      std::lock_guard<std::mutex> guard(lock_);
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
  ~CFifoLinkEx() = default;

  T* pop() override {
    T* element;
    {
      std::lock_guard<std::mutex> guard(lock_);
      element = CFifoLink<T>::pop();
    }
    if (element) drained_.notify_all();
    return element;
  }
  // Waits while `limit` or more elements are queued, until `cancel` says so
  // (checked at least every 50 ms).
  template <typename Cancel>
  void waitBelow(uint32_t limit, Cancel cancel) {
    std::unique_lock<std::mutex> guard(lock_);
    while (this->items_.size() >= limit && !cancel())
      drained_.wait_for(guard, std::chrono::milliseconds(50));
  }
  int push(T* element) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      CFifoLink<T>::push(element);
    }
    if (signal_) signal_->notify();
    return 0;
  }
  // Pushes without waking the consumer until `batch` elements are queued:
  // the consumer then handles several at once, and the threads hand over
  // far less often. The consumer must look at the queue on its own now and
  // then (the action thread does so every pass).
  int pushBatched(T* element, uint32_t batch) {
    bool wake;
    {
      std::lock_guard<std::mutex> guard(lock_);
      CFifoLink<T>::push(element);
      wake = this->items_.size() >= batch;
    }
    if (wake && signal_) signal_->notify();
    return 0;
  }
  int pushFront(T* element) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      CFifoLink<T>::pushFront(element);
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
  CSignal* signal_;
};

}  // namespace engine
