/*
 * Checks the two install-folder rules in InstallPlace. UnsafeInstallPlace returns a reason, or an
 * empty string, for an install folder joined with a zip root. It refuses the file system's root,
 * system folders and any place at, above or inside the program's own state, including places
 * reached through a symlink. InstallDirOf turns a download folder into the folder a game is
 * installed in.
 */
#include "install/InstallPlace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(InstallPlace, UnsafePlacesTable) {
  // The program's state lives under the machine root, so the machine root itself counts as next to
  // that state.
  TempDir machine;  // the program's state: ProgramData/, registry.db
  ScopedEnv root("AURO_MACHINE_ROOT", machine.path());
  fs::create_directories(machine / "ProgramData/AuroDownloader");
  testsupport::WriteFile(machine / "registry.db", "");
  fs::create_directories(machine / "Games");
  // This link makes Games/back-to-root resolve to the machine root, so links must be resolved
  // before the check.
  fs::create_directory_symlink(machine.path(), machine / "Games/back-to-root");
  const std::string m = machine.path();
  struct Case {
    std::string installDir;
    std::string zipRoot;
    const char* reason;  // part of the reason; nullptr when the place is safe
  } cases[] = {
      {m + "/Games/", "Game", nullptr},
      {m + "/Games/", "", nullptr},
      {m + "/Games", "Game\\", nullptr},
      {"/opt/Games/", "Game", nullptr},
      {"/srv/games/", "Game", nullptr},
      {"/", "Game", "the file system's root"},
      {"/usr/local/", "Game", "system folder /usr"},
      {"/var/", "games", "system folder /var"},
      {"/etc/", "", "system folder /etc"},
      {"/home/p/", "../../etc", nullptr},  // the root folder is cleaned: /home/p/etc
      {m + "/", "Game", "next to the program's state"},                    // the root holds the store
      {m + "/", "", "next to the program's state"},
      {m + "/ProgramData/", "", "next to the program's state"},            // holds the data folder
      {m + "/ProgramData/AuroDownloader/", "Game", "into the program's state folder"},  // inside it
      {m + "/Games/back-to-root/", "Game", "next to the program's state"},  // through a link
      {"", "Game", "not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installDir + " + " + c.zipRoot);
    const std::string reason = UnsafeInstallPlace(c.installDir, c.zipRoot);
    if (c.reason) {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    } else {
      // A safe place gives an empty reason.
      EXPECT_EQ(reason, "");
    }
  }
}

TEST(InstallPlace, InstallDirOfADownloadFolder) {
  // Gives the parent of the download folder with a trailing slash, so /data/GameDownload becomes
  // /data/.
  EXPECT_EQ(InstallDirOf("/data/GameDownload"), "/data/");
  EXPECT_EQ(InstallDirOf("/data/GameDownload/"), "/data/");
  // Dot segments are resolved first, so /data/x/../GameDownload/. also gives /data/.
  EXPECT_EQ(InstallDirOf("/data/x/../GameDownload/."), "/data/");
  EXPECT_EQ(InstallDirOf("/GameDownload"), "/");
  EXPECT_EQ(InstallDirOf(""), "");
}

}  // namespace
