/*
 * Hands blocks between the task and a connection's worker under lock_. setRun fills pending_ and
 * wakes the worker through cv_, the queries read current_ and pending_, and takeBackUnstarted
 * trims the run's tail. Blocks leave through the manager's finished queue, each tagged with this
 * connection as carrier.
 */
#include "engine/DlInfo.h"

namespace engine {

CDlInfo::CDlInfo(uint32_t taskId, BlockQueue* finished, CSignal* wake)
    : taskId_(taskId), finished_(finished), wake_(wake) {}

CDlInfo::~CDlInfo() = default;

bool CDlInfo::setRun(std::vector<BlockPtr>& run) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // On refusal `run` is left as it was, so the caller still holds every block.
    if (state_.load() != kIdle || current_ || !pending_.empty() || run.empty()) return false;
    for (auto& block : run) pending_.push_back(std::move(block));
    run.clear();
  }
  // The notify comes after the lock is released, so a woken worker can take lock_ at once.
  cv_.notify_all();
  return true;
}

bool CDlInfo::holdsBlock() const {
  std::lock_guard<std::mutex> guard(lock_);
  return current_ || !pending_.empty();
}

size_t CDlInfo::unstartedCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pending_.size();
}

uint64_t CDlInfo::outstandingBytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  uint64_t bytes = 0;
  if (current_) {
    uint32_t in = received_.load(std::memory_order_relaxed);
    // The value is clamped, so a block whose received count has reached its length adds 0.
    bytes += current_->length > in ? current_->length - in : 0;
  }
  for (const auto& block : pending_) bytes += block->length;
  return bytes;
}

std::vector<BlockPtr> CDlInfo::takeBackUnstarted(size_t count) {
  std::vector<BlockPtr> taken;
  std::lock_guard<std::mutex> guard(lock_);
  // A run that has not begun keeps its first block.
  size_t keep = current_ ? 0 : 1;
  while (count > 0 && pending_.size() > keep) {
    taken.push_back(std::move(pending_.back()));
    pending_.pop_back();
    --count;
  }
  return taken;
}

void CDlInfo::returnBlockBatched(BlockPtr block) {
  constexpr uint32_t kWakeBatch = 4;
  block->errorCode = kBlockOk;
  // The carrier lets the task tell which connection returned the block, for example when it
  // matches a probe's carrier.
  block->carrier = this;
  finished_->pushBatched(block.release(), kWakeBatch);
}

void CDlInfo::returnBlock(BlockPtr block, uint32_t error) {
  block->errorCode = error;
  block->carrier = this;
  finished_->push(block.release());
}

}  // namespace engine
