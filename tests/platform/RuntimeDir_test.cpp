// The folder of the session's run-time files (the single-instance lock).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/MachinePaths.h"
#include "platform/SingleInstance.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// What lstat reports on a path: whether it exists, whether it is a symbolic link, its permission
// bits and its owner.
struct Stat {
  bool ok = false;
  bool link = false;
  unsigned mode = 0;
  uid_t uid = 0;
};

Stat StatOf(const std::string& path) {
  struct stat st {};
  Stat out;
  // lstat rather than stat, so a link is reported as itself instead of as its target.
  out.ok = ::lstat(path.c_str(), &st) == 0;
  out.link = out.ok && S_ISLNK(st.st_mode);
  // Keeps the permission, setuid, setgid and sticky bits.
  out.mode = st.st_mode & 07777;
  out.uid = st.st_uid;
  return out;
}

TEST(RuntimeDir, WithoutASessionFolderTheLockLivesInAPrivateFolder) {
  TempDir tmp;
  // Empty values count as unset here: with no machine root and no session folder, the lock folder
  // is auro-<uid> under TMPDIR.
  ScopedEnv noRoot("AURO_MACHINE_ROOT", "");
  ScopedEnv noSession("XDG_RUNTIME_DIR", "");
  ScopedEnv temp("TMPDIR", tmp.path());
  ::umask(022);
  const std::string expected = tmp / ("auro-" + std::to_string(::geteuid()));
  ASSERT_EQ(platform::RuntimeDir(), expected);
  Stat st = StatOf(expected);
  EXPECT_TRUE(st.ok);
  // A umask of 022 would leave group and others able to read and enter, so 0700 shows the folder
  // is made private on purpose.
  EXPECT_EQ(st.mode, 0700u);
  EXPECT_EQ(st.uid, ::geteuid());

  platform::SingleInstance instance("AuroDownloader");
  EXPECT_EQ(instance.LockPath(), expected + "/AuroDownloader.lock");
  EXPECT_EQ(instance.Acquire(), platform::SingleInstance::Result::kFirst);

  // With a session folder, that one is used as it stands.
  ScopedEnv session("XDG_RUNTIME_DIR", tmp / "session");
  // The session folder is returned as given.
  EXPECT_EQ(platform::RuntimeDir(), tmp / "session");
}

TEST(RuntimeDir, PrivateFolderTable) {
  TempDir tmp;
  struct Case {
    const char* name;
    void (*prepare)(const std::string& path, const std::string& base);
    bool accepted;
  } cases[] = {
      {"missing", [](const std::string&, const std::string&) {}, true},
      {"ours, too open", [](const std::string& p, const std::string&) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0777);
       }, true},
      {"a file", [](const std::string& p, const std::string&) { testsupport::WriteFile(p, "x"); }, false},
      {"a link to our folder", [](const std::string& p, const std::string& base) {
         fs::create_directory(base + "/elsewhere");
         ::chmod((base + "/elsewhere").c_str(), 0700);
         fs::create_directory_symlink(base + "/elsewhere", p);
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own path, named from its index in the table.
    const std::string path = tmp / (std::string("case-") + std::to_string(&c - cases));
    c.prepare(path, tmp.path());
    // A missing folder, or one we own, is accepted and narrowed to 0700; a plain file or a link,
    // even to a private folder of ours, gives an empty result.
    EXPECT_EQ(platform::EnsurePrivateDir(path), c.accepted ? path : "");
    if (c.accepted) {
      EXPECT_EQ(StatOf(path).mode, 0700u);
    }
  }
  // A folder planted by another user is refused (needs the right to give
  // a folder away, i.e. root).
  if (::geteuid() == 0) {
    const std::string planted = tmp / "planted";
    fs::create_directory(planted);
    ::chmod(planted.c_str(), 0700);
    // Only root may give a folder to another user, hence the geteuid check around this block.
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::EnsurePrivateDir(planted), "");
    ScopedEnv noRoot("AURO_MACHINE_ROOT", "");
    ScopedEnv noSession("XDG_RUNTIME_DIR", "");
    ScopedEnv temp("TMPDIR", tmp.path());
    // Renamed to the name the fallback would use for uid 0, so the planted folder sits where the
    // lock folder belongs; RuntimeDir returns empty, Acquire fails and no lock file is made
    // inside.
    ASSERT_EQ(::rename(planted.c_str(), (tmp / "auro-0").c_str()), 0);
    EXPECT_EQ(platform::RuntimeDir(), "");
    platform::SingleInstance instance("AuroDownloader");
    EXPECT_EQ(instance.Acquire(), platform::SingleInstance::Result::kFailed);
    EXPECT_FALSE(StatOf(tmp / "auro-0/AuroDownloader.lock").ok);
  }
}

}  // namespace
