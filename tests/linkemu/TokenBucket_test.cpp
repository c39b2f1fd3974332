/*
 * Checks CTokenBucket, built from a rate in bytes per second, a depth in bytes and a start time in
 * nanoseconds. The bucket starts full. Refill(now) adds tokens for the time since the last refill,
 * and Consume takes them away. Available reads the count, and NsUntil says how long until a given
 * amount is there. A rate of 0 turns limiting off.
 */
#include "tools/linkemu/TokenBucket.h"

#include <gtest/gtest.h>

using linkemu::CTokenBucket;

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kSec = 1000000000;

TEST(TokenBucket, StartsFullAndRefillsAtTheRate) {
  CTokenBucket bucket(1000000, 32768, 0);  // 1 MB/s, 32 KiB deep
  EXPECT_TRUE(bucket.Limited());
  EXPECT_EQ(bucket.Available(), 32768u);
  bucket.Consume(32768);
  EXPECT_EQ(bucket.Available(), 0u);
  // 1 ms at 1000000 B/s is 1000 bytes.
  bucket.Refill(1 * kMs);
  EXPECT_EQ(bucket.Available(), 1000u);
  bucket.Refill(1 * kMs + 500);  // half a byte more: not yet a whole byte
  EXPECT_EQ(bucket.Available(), 1000u);
  // The 500 ns left over from the last call still counts: 500 + 500 ns make the 1001st byte.
  bucket.Refill(1 * kMs + 1000);
  EXPECT_EQ(bucket.Available(), 1001u);
}

TEST(TokenBucket, NeverExceedsItsDepthEvenAfterLongPauses) {
  // However long the gap, the fill must stop at the depth of 2^30 bytes; one hour at 2^40 B/s
  // would be about 4e15 bytes.
  CTokenBucket bucket(1ull << 40, 1 << 30, 0);  // the largest rate and depth accepted
  bucket.Consume(1 << 30);
  bucket.Refill(3600 * kSec);
  EXPECT_EQ(bucket.Available(), 1u << 30);
  bucket.Refill(7 * 86400 * kSec);
  EXPECT_EQ(bucket.Available(), 1u << 30);
}

TEST(TokenBucket, TimeGoingBackAddsNothing) {
  CTokenBucket bucket(1000, 4096, 10 * kSec);
  bucket.Consume(4096);
  // 5 s is before the start time of 10 s, so nothing is added.
  bucket.Refill(5 * kSec);
  EXPECT_EQ(bucket.Available(), 0u);
  // One second since the 10 s start adds 1000 bytes. Had the earlier call moved the reference time
  // back to 5 s, 6 s would have filled the bucket to 4096.
  bucket.Refill(11 * kSec);
  EXPECT_EQ(bucket.Available(), 1000u);
}

TEST(TokenBucket, TellsHowLongUntilEnoughTokens) {
  struct Case {
    uint64_t consumed, asked;
    int64_t expectNs;
  } cases[] = {
      {0, 100, 0},                  // there already
      {4096, 1000, 1 * kSec},       // 1000 bytes at 1000 B/s
      {4096, 1, kSec / 1000},       // one byte
      {4096, 100000, 4096 * kMs},   // capped at the depth: never more than a full bucket
      {100, 4000, 4 * kMs},         // 3996 there, 4 missing
  };
  for (const Case& c : cases) {
    // Each case starts from a full 4096-byte bucket at 1000 B/s.
    CTokenBucket bucket(1000, 4096, 0);
    bucket.Consume(c.consumed);
    EXPECT_EQ(bucket.NsUntil(c.asked), c.expectNs) << c.consumed << " " << c.asked;
  }
}

TEST(TokenBucket, WithoutRateEverythingPasses) {
  CTokenBucket bucket(0, 32768, 0);
  EXPECT_FALSE(bucket.Limited());
  EXPECT_GT(bucket.Available(), 1ull << 40);
  bucket.Consume(1ull << 40);
  EXPECT_GT(bucket.Available(), 1ull << 40);
  EXPECT_EQ(bucket.NsUntil(1 << 30), 0);
}

}  // namespace
