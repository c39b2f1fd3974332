/*
 * Checks parsing of a mount table in the /proc/mounts text format and the rule that decides which
 * mounts count as fixed local disks.
 */
#include "platform/Mounts.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

using platform::IsFixedLocalMount;
using platform::MountEntry;
using platform::ParseMounts;

TEST(MountsTest, ParsesTableWithEscapes) {
  const auto mounts = ParseMounts(
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "proc /proc proc rw,nosuid 0 0\n"
      "/dev/sdb1 /mnt/my\\040games xfs rw 0 0\n"
      "broken line\n");
  // The fourth line has too few fields and is dropped, leaving three entries; \040 is the table's
  // escape for a space in a field.
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].device, "/dev/sda1");
  EXPECT_EQ(mounts[0].fsType, "ext4");
  EXPECT_EQ(mounts[2].mountPoint, "/mnt/my games");
  EXPECT_EQ(mounts[2].options, "rw");
}

TEST(MountsTest, OnlyWritableLocalDiskFolders) {
  testsupport::TempDir dir;
  struct Case {
    MountEntry mount;
    bool fixed;
  };
  // All but the last case point at an existing folder, so only the file system type and the ro
  // option decide; proc, tmpfs, network and read-only mounts are refused, as is a folder that does
  // not exist.
  const Case cases[] = {
      {{"overlay", dir.path(), "overlay", "rw"}, true},
      {{"none", dir.path(), "ext4", "rw,relatime"}, true},
      {{"proc", dir.path(), "proc", "rw"}, false},
      {{"tmpfs", dir.path(), "tmpfs", "rw"}, false},
      {{"srv:/export", dir.path(), "nfs4", "rw"}, false},
      {{"//srv/share", dir.path(), "cifs", "rw"}, false},
      {{"none", dir.path(), "ext4", "ro,relatime"}, false},
      {{"none", dir / "missing", "ext4", "rw"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFixedLocalMount(c.mount), c.fixed) << c.mount.fsType << " " << c.mount.options;
  }
}
