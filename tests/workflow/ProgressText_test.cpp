/*
 * Tests the text helpers: sizes in binary units to two decimals, speeds (where zero gets its own
 * short text), a percent that truncates and gives 0 for a zero total, and the running progress
 * line with its remaining time.
 */
#include "workflow/ProgressText.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressText, SizesAndSpeeds) {
  struct {
    uint64_t bytes;
    const char* text;
  } sizes[] = {
      {0, "0.00MiB"},
      {1048576, "1.00MiB"},
      {1073741823, "1024.00MiB"},
      {1073741824, "1.00GiB"},
      {5000000000ull, "4.66GiB"},
      {(1ull << 40) - 1, "1024.00GiB"},
      {1ull << 40, "1.00TiB"},
  };
  // The unit follows the raw value. 2^30-1 bytes is still shown in MiB, and rounds to 1024.00MiB.
  for (const auto& c : sizes) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;

  struct {
    uint32_t speed;
    const char* text;
  } speeds[] = {
      {0, "0KiB/s"},          {1, "1.00B/s"},          {1023, "1023.00B/s"},
      {1024, "1.00KiB/s"},    {1048575, "1024.00KiB/s"}, {1048576, "1.00MiB/s"},
      {1073741824, "1.00GiB/s"},
  };
  for (const auto& c : speeds) EXPECT_EQ(FormatSpeed(c.speed), c.text) << c.speed;
}

TEST(ProgressText, PercentCutsTheFraction) {
  EXPECT_EQ(ProgressPercent(1, 3), 33);
  EXPECT_EQ(ProgressPercent(2, 3), 66);
  EXPECT_EQ(ProgressPercent(3, 3), 100);
  EXPECT_EQ(ProgressPercent(5, 0), 0);
  // Truncation, not rounding: 99.99999998% gives 99.
  EXPECT_EQ(ProgressPercent(4999999999ull, 5000000000ull), 99);
}

TEST(ProgressText, RemainingTime) {
  struct {
    uint64_t left;
    const char* text;
  } cases[] = {
      {3599, "速度: 1.00B/s, 进度: 5%, 剩余时间: 59:59"},
      {3600, "速度: 1.00B/s, 进度: 5%, 剩余时间: 1:00:00"},
      {36000, "速度: 1.00B/s, 进度: 5%, 剩余时间: 10:00:00"},
      {0, "速度: 1.00B/s, 进度: 5%, 剩余时间: 00:00"},
  };
  for (const auto& c : cases) {
    // The remaining bytes are the third argument minus the fourth. At 1 B/s, 3599 bytes left is
    // 59:59, and 3600 switches to h:mm:ss.
    EXPECT_EQ(RunningProgressText(1, 5, 100000 + c.left, 100000), c.text);
  }
  // At speed 0 no remaining time is added.
  EXPECT_EQ(RunningProgressText(0, 42, 100, 10), "速度: 0KiB/s, 进度: 42%");
  // 256000 bytes left at 2048 B/s is 125 s, which shows as 02:05.
  EXPECT_EQ(RunningProgressText(2048, 50, 2048 * 125, 0),
            "速度: 2.00KiB/s, 进度: 50%, 剩余时间: 02:05");
}

}  // namespace
