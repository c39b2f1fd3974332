// Token bucket on an explicit clock: the rate shaper of the link emulator.
#pragma once

#include <cstdint>

namespace linkemu {

// Tokens are bytes. The bucket refills at `rate` bytes per second up to
// `depth` bytes; it starts full. A rate of 0 means "no limit". Times are
// nanoseconds on any monotonic clock chosen by the caller.
class CTokenBucket {
 public:
  CTokenBucket() = default;
  CTokenBucket(uint64_t rate, uint64_t depth, int64_t nowNs);

  bool Limited() const { return rate_ != 0; }
  uint64_t Rate() const { return rate_; }
  uint64_t Depth() const { return depth_; }

  // Adds the tokens earned since the last refill (time never goes back).
  void Refill(int64_t nowNs);
  // Whole bytes that may be sent now (unlimited: a very large number).
  uint64_t Available() const;
  // Spends `bytes` tokens; at most Available().
  void Consume(uint64_t bytes);
  // Nanoseconds from the last refill until `bytes` tokens (capped at the
  // depth) are there; 0 when they are there already.
  int64_t NsUntil(uint64_t bytes) const;

 private:
  static constexpr int64_t kNano = 1000000000;
  uint64_t rate_ = 0;
  uint64_t depth_ = 0;
  int64_t scaled_ = 0;  // tokens x 1e9
  int64_t last_ = 0;
};

}  // namespace linkemu
