// One connection of a download task. The task hands it a run of consecutive
// blocks (or the length probe); the connection returns every block on its own
// through the manager's finished-block queue as soon as its bytes are in (or
// it failed), so a run cut short leaves only its completed blocks done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/BlockInfo.h"
#include "engine/FifoLink.h"

namespace engine {

using BlockQueue = CFifoLinkEx<_dl_block_info>;
using BlockPtr = std::unique_ptr<_dl_block_info>;

class CDlInfo {
 public:
  static constexpr int kIdle = 1;
  static constexpr int kBusy = 2;
  static constexpr int kDead = 3;
  static constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

  // `finished` takes returned blocks; `wake` is notified when the connection
  // becomes idle or dies (both belong to the manager).
  CDlInfo(uint32_t taskId, BlockQueue* finished, CSignal* wake);
  virtual ~CDlInfo();
  CDlInfo(const CDlInfo&) = delete;
  CDlInfo& operator=(const CDlInfo&) = delete;

  virtual int InitDlInfo() { return 0; }
  virtual void release() {}
  // Asks the worker to end soon without waiting for it (see release()).
  virtual void askToStop() {}
  virtual int getType() const { return 0; }
  // The origin's validator to send with ranged requests (action thread).
  virtual void setValidator(const std::string& /*validator*/) {}

  uint32_t getRecvSize() const { return received_.load(std::memory_order_relaxed); }
  // A new limit also restarts the worker's averaging window, so that a long
  // request is held to the new limit from now on, not to its whole past.
  void setSpeedLimit(uint32_t limit) {
    if (limit_.exchange(limit, std::memory_order_relaxed) != limit) limitEpoch_.fetch_add(1, std::memory_order_relaxed);
  }
  uint32_t limitEpoch() const { return limitEpoch_.load(std::memory_order_relaxed); }
  uint32_t getSpeedLimit() const { return limit_.load(std::memory_order_relaxed); }
  uint32_t getSpeed() const { return speed_.load(std::memory_order_relaxed); }
  // The rate of its latest request in bytes per second, kept while the
  // connection waits for its next run; 0 before anything was measured.
  uint32_t measuredSpeed() const { return measured_.load(std::memory_order_relaxed); }
  // When its current request began (a tick).
  uint32_t requestTick() const { return requestTick_.load(std::memory_order_relaxed); }
  int state() const { return state_.load(std::memory_order_acquire); }

  // Hands over a run (or the probe) when the connection is idle and holds
  // nothing; false (and the blocks back in `run`) otherwise.
  bool setRun(std::vector<BlockPtr>& run);
  // The probe's answer goes on with the file from its first byte: the task
  // hands the connection the run from block 1 (false when it cannot take
  // it), or declines, which ends the answer.
  virtual bool adoptStream(std::vector<BlockPtr>& /*run*/) { return false; }
  virtual void declineStream() {}
  // True while the connection holds a block (current or waiting in its run).
  bool holdsBlock() const;
  // Blocks of the run not yet started.
  size_t unstartedCount() const;
  // Bytes of the blocks it holds that have not arrived yet.
  uint64_t outstandingBytes() const;
  // Takes back up to `count` unstarted blocks from the end of the run.
  std::vector<BlockPtr> takeBackUnstarted(size_t count);

 protected:
  // Pushes a block with `error` onto the finished queue.
  void returnBlock(BlockPtr block, uint32_t error);
  // Pushes a complete block, waking the writer only once a few are queued.
  void returnBlockBatched(BlockPtr block);
  void notifyOwner() {
    if (wake_) wake_->notify();
  }

  const uint32_t taskId_;
  BlockQueue* finished_;
  CSignal* wake_;
  std::atomic<int> state_{kIdle};
  std::atomic<uint32_t> limit_{kUnlimited};
  std::atomic<uint32_t> limitEpoch_{0};
  std::atomic<uint32_t> speed_{0};
  std::atomic<uint32_t> received_{0};
  // The last HTTP status and failure this connection met; the worker's own,
  // handed to the task with every returned block.
  TaskCause cause_;
  std::atomic<uint32_t> measured_{0};
  std::atomic<uint32_t> requestTick_{0};

  mutable std::mutex lock_;  // guards current_ and pending_
  std::condition_variable cv_;
  BlockPtr current_;
  std::deque<BlockPtr> pending_;
};

}  // namespace engine
