/*
 * Checks the two archive helpers used when unpacking. One cleans stored entry names into relative
 * paths that cannot leave the install folder. The other turns bytes done out of a total into a
 * clamped percent, computed in 64 bits.
 */
#include "install/EntryName.h"

#include <gtest/gtest.h>

#include "install/ZipUnpacker.h"

namespace {

// Backslashes become slashes. Drive prefixes, leading slashes, "." and empty parts are dropped.
// ".." removes the previous part or vanishes at the top. Names that only begin with dots, such as
// "...hidden" or "..b", are kept.
TEST(EntryName, CleanedNamesStayBelowTheInstallFolder) {
  struct Case {
    const char* stored;
    const char* cleaned;
  } cases[] = {
      {"Game/bin/game.exe", "Game/bin/game.exe"},
      {"..\\..\\evil.dll", "evil.dll"},
      {"C:\\x.dll", "x.dll"},
      {"C:/Windows/x.dll", "Windows/x.dll"},
      {"/etc/passwd", "etc/passwd"},
      {"\\\\server\\share\\f", "server/share/f"},
      {"../../../tmp/x", "tmp/x"},
      {"a/../../b", "b"},
      {"a/b/..", "a"},
      {"a/b/../..", ""},
      {"./a//b/./c/", "a/b/c"},
      {"Game\\data\\world.pak", "Game/data/world.pak"},
      {"..", ""},
      {"../", ""},
      {"...hidden", "...hidden"},
      {"a/..b/c", "a/..b/c"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanEntryName(c.stored), c.cleaned) << c.stored;
  }
}

// The percent is done*100/total rounded down: 16384*100/40000 is 40.96, so 40, and 32768 of 40000
// gives 81. A total of 0 or done above total gives 100. UINT64_MAX-1 of UINT64_MAX gives 99
// without overflow.
TEST(InstallPercent, SixtyFourBitAndClamped) {
  const uint64_t GiB = 1ull << 30;
  struct Case {
    uint64_t done, total;
    int percent;
  } cases[] = {
      {0, 40000, 0},
      {16384, 40000, 40},
      {32768, 40000, 81},
      {40000, 40000, 100},
      {0, 0, 100},                   // nothing to unpack
      {50000, 40000, 100},           // more than the archive announced
      {5 * GiB, 10 * GiB, 50},       // above 4 GiB: no 32-bit wrap
      {9 * GiB, 9 * GiB + 1, 99},
      {1, 1ull << 40, 0},
      {UINT64_MAX - 1, UINT64_MAX, 99},  // done * 100 does not overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstallPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
  }
}

}  // namespace
