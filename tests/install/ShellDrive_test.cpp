/*
 * Checks the disk helpers. GetFreeSpace is compared with statvfs's space available to unprivileged
 * users and returns 0 for a missing or empty path. GetLargestFixedDrive returns the
 * AURO_MACHINE_ROOT folder with exactly one trailing slash, or a real mount when the variable is
 * empty.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "install/ShellHelpers.h"
#include "tests/support/TempDir.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(ShellDriveTest, FreeSpace) {
  TempDir dir;
  struct statvfs st{};
  ASSERT_EQ(statvfs(dir.path().c_str(), &st), 0);
  // f_bavail counts the blocks free to non-root users, in units of f_frsize bytes.
  const uint64_t expected = uint64_t(st.f_bavail) * st.f_frsize;
  const uint64_t got = GetFreeSpace(dir.path());
  // Other programs write meanwhile: allow a little movement.
  const uint64_t slack = uint64_t(64) << 20;
  EXPECT_LE(got, expected + slack);
  EXPECT_GE(got + slack, expected);
  EXPECT_EQ(GetFreeSpace(dir / "missing"), 0u);
  EXPECT_EQ(GetFreeSpace(""), 0u);
}

TEST(ShellDriveTest, MachineRootIsTheOneFixedDrive) {
  TempDir dir;
  {
    ScopedEnv root("AURO_MACHINE_ROOT", dir.path());
    EXPECT_EQ(GetLargestFixedDrive(), dir.path() + "/");
  }
  {
    ScopedEnv root("AURO_MACHINE_ROOT", dir.path() + "/");
    EXPECT_EQ(GetLargestFixedDrive(), dir.path() + "/");
  }
}

TEST(ShellDriveTest, LargestFixedDriveOfThisMachine) {
  // With the variable empty the machine's own mounts are searched, and any result ends in a slash.
  ScopedEnv root("AURO_MACHINE_ROOT", "");
  const std::string drive = GetLargestFixedDrive();
  if (drive.empty()) GTEST_SKIP() << "no local disk file system mounted here";
  EXPECT_EQ(drive.back(), '/');
  EXPECT_GT(GetFreeSpace(drive), 0u);
}
