/*
 * Keeps tokens multiplied by 1e9, so elapsed nanoseconds times bytes per second adds whole units
 * with no rounding loss. Every method reads or updates this one count, and a zero rate makes each
 * of them behave as unlimited.
 */
#include "tools/linkemu/TokenBucket.h"

#include <algorithm>
#include <limits>

namespace linkemu {

CTokenBucket::CTokenBucket(uint64_t rate, uint64_t depth, int64_t nowNs)
    : rate_(rate), depth_(depth), scaled_(static_cast<int64_t>(depth) * kNano), last_(nowNs) {}

void CTokenBucket::Refill(int64_t nowNs) {
  if (!rate_ || nowNs <= last_) return;
  const int64_t cap = static_cast<int64_t>(depth_) * kNano;
  const int64_t dt = nowNs - last_;
  last_ = nowNs;
  const int64_t missing = cap - scaled_;
  if (missing <= 0) return;
  // Compare before multiplying so that long pauses cannot overflow.
  if (dt >= missing / static_cast<int64_t>(rate_) + 1) {
    scaled_ = cap;
  } else {
    scaled_ = std::min(cap, scaled_ + dt * static_cast<int64_t>(rate_));
  }
}

uint64_t CTokenBucket::Available() const {
  if (!rate_) return std::numeric_limits<uint64_t>::max() / 2;
  return scaled_ > 0 ? static_cast<uint64_t>(scaled_ / kNano) : 0;
}

void CTokenBucket::Consume(uint64_t bytes) {
  if (!rate_) return;
  scaled_ -= static_cast<int64_t>(std::min(bytes, Available())) * kNano;
}

int64_t CTokenBucket::NsUntil(uint64_t bytes) const {
  if (!rate_) return 0;
  const int64_t need = static_cast<int64_t>(std::min(bytes, depth_)) * kNano - scaled_;
  if (need <= 0) return 0;
  const int64_t rate = static_cast<int64_t>(rate_);
  return (need + rate - 1) / rate;
}

}  // namespace linkemu
