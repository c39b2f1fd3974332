/*
 * Tests the single-instance lock. The first object to Acquire a name in a folder wins and later
 * ones get kAlreadyRunning; a later one can RequestActivation, which makes the first run its
 * activation callback and set a flag that TakeActivationRequest reads once. The lock is released
 * when the owning object is destroyed, and name, folder depth and an unusable folder are checked
 * as edge cases.
 */
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/TempDir.h"

using platform::SingleInstance;
using testsupport::TempDir;

namespace {

// Waits (bounded) until `done` holds.
template <typename Pred>
bool Await(Pred done) {
  // Polls up to 3000 times at 10 ms, about 30 seconds, then checks once more so a condition that
  // came true during the last sleep still counts.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    usleep(10 * 1000);
  }
  return done();
}

}  // namespace

TEST(SingleInstanceTest, SecondIsRefusedAndWakesTheFirst) {
  TempDir dir;
  const std::string name = "AuroDownloader:{55BE0BC9-E551-4E21-8AB3-9A063396B2FE}";
  SingleInstance first(name, dir.path());
  // The colon in the name becomes an underscore in the lock file name, which gets a .lock suffix.
  EXPECT_EQ(first.LockPath(), dir / "AuroDownloader_{55BE0BC9-E551-4E21-8AB3-9A063396B2FE}.lock");
  std::atomic<int> calls{0};
  first.SetActivationCallback([&] { ++calls; });
  ASSERT_EQ(first.Acquire(), SingleInstance::Result::kFirst);
  // No request is pending before a second instance has asked.
  EXPECT_FALSE(first.TakeActivationRequest());

  {
    SingleInstance second(name, dir.path());
    EXPECT_EQ(second.Acquire(), SingleInstance::Result::kAlreadyRunning);
    EXPECT_TRUE(second.RequestActivation());
  }
  ASSERT_TRUE(Await([&] { return calls.load() == 1; }));
  // Reading clears the flag, so the next call returns false.
  EXPECT_TRUE(first.TakeActivationRequest());
  EXPECT_FALSE(first.TakeActivationRequest());
}

TEST(SingleInstanceTest, LockIsFreedWithTheObject) {
  TempDir dir;
  {
    SingleInstance first("x", dir.path());
    ASSERT_EQ(first.Acquire(), SingleInstance::Result::kFirst);
  }
  SingleInstance again("x", dir.path());
  EXPECT_EQ(again.Acquire(), SingleInstance::Result::kFirst);
  // No one listens under another name.
  SingleInstance other("y", dir.path());
  // No object holds "y", so nothing answers the request and it fails.
  EXPECT_FALSE(other.RequestActivation(0));
}

TEST(SingleInstanceTest, LongFolderNames) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 150) deep += "/a-rather-long-folder-name";
  // The path is over 150 characters and its folders do not exist yet; acquiring creates them, and
  // activation still works at this depth.
  SingleInstance first("long", deep);  // the folder is made on the way
  ASSERT_EQ(first.Acquire(), SingleInstance::Result::kFirst);
  SingleInstance second("long", deep);
  EXPECT_EQ(second.Acquire(), SingleInstance::Result::kAlreadyRunning);
  EXPECT_TRUE(second.RequestActivation());
  EXPECT_TRUE(Await([&] { return first.TakeActivationRequest(); }));
}

TEST(SingleInstanceTest, UnusableFolderFails) {
  // A folder under /proc cannot be created, so Acquire reports kFailed.
  SingleInstance s("x", "/proc/no-such-folder");
  EXPECT_EQ(s.Acquire(), SingleInstance::Result::kFailed);
}

TEST(SingleInstanceTest, SanitizeName) {
  EXPECT_EQ(SingleInstance::SanitizeName("a/b:c d"), "a_b_c_d");
  // A leading dot gains an underscore prefix and an empty name becomes a single underscore.
  EXPECT_EQ(SingleInstance::SanitizeName(".."), "_..");
  EXPECT_EQ(SingleInstance::SanitizeName(""), "_");
}
