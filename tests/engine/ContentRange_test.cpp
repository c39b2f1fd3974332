#include <gtest/gtest.h>

#include "engine/ContentRange.h"

namespace {

struct RangeCase {
  const char* value;
  bool ok;
  uint64_t first, last, total;
  bool totalKnown, unsatisfied;
};

TEST(ContentRange, Parse) {
  const RangeCase cases[] = {
      {"bytes 0-99/1000", true, 0, 99, 1000, true, false},
      {"  BYTES 4096-8191/8192 \r\n", true, 4096, 8191, 8192, true, false},
      {"bytes 0-0/*", true, 0, 0, 0, false, false},
      {"bytes */1000", true, 0, 0, 1000, true, true},
      {"bytes */*", false, 0, 0, 0, false, false},
      {"bytes 100-99/1000", false, 0, 0, 0, false, false},
      {"bytes 0-1000/1000", false, 0, 0, 0, false, false},
      {"bytes 0-99", false, 0, 0, 0, false, false},
      {"bytes=0-99/1000", false, 0, 0, 0, false, false},
      {"items 0-99/1000", false, 0, 0, 0, false, false},
      {"bytes -5-99/1000", false, 0, 0, 0, false, false},
      {"bytes 0-99/1000x", false, 0, 0, 0, false, false},
      {"bytes 0-99999999999999999999/1", false, 0, 0, 0, false, false},
      {"", false, 0, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    engine::ContentRange range;
    ASSERT_EQ(engine::ParseContentRange(c.value, range), c.ok);
    // After a failed parse the fields are not compared, so failing rows pin down only the return
    // value.
    if (!c.ok) continue;
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.last, c.last);
    EXPECT_EQ(range.total, c.total);
    EXPECT_EQ(range.totalKnown, c.totalKnown);
    EXPECT_EQ(range.unsatisfied, c.unsatisfied);
  }
}

}  // namespace
