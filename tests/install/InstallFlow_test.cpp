// The whole road after a download: a package made by Info-ZIP's zip is
// checked, unpacked next to the download folder, recorded, and the game in
// it is started.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "install/GameLauncher.h"
#include "install/PackageHash.h"
#include "install/PackageInstaller.h"
#include "install/ShellHelpers.h"
#include "platform/Process.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// Runs the whole path from a finished download to a running game, against a machine root and a
// disk that both live in temporary folders. Info-ZIP's zip packs a small shell-script game, and
// CPackageInstaller then checks the package against its SHA-256 and unpacks it while it posts
// progress and a done message to a RecordingSink. RegisterInstalledGame records the game's path
// under its registry key, StartGame launches it, and GetGamePath reads the same path back. The
// steps must run in that order, because registration needs the install folder that the installer
// reports only after it has finished.
TEST(InstallFlow, ZipPackageFromDownloadToRunningGame) {
  // The package has to be built by the real zip tool, so without it on PATH the test is skipped,
  // not failed.
  if (platform::FindInPath("zip").empty()) GTEST_SKIP() << "zip is not installed";
  TempDir machine;
  // Every registry value and the program's state written below land under this temporary machine
  // root.
  ScopedEnv root("AURO_MACHINE_ROOT", machine.path());
  TempDir disk;
  installtest::LogCapture log;

  // The package: the game records how it was started; Info-ZIP keeps the
  // Unix modes, so the game is runnable once unpacked.
  std::string src = disk / "src/AuroGame";
  fs::create_directories(src + "/data");
  WriteFile(src + "/AuroGame.exe",
            "#!/bin/sh\necho \"args[$*] cwd[$(pwd)]\" > \"$(dirname \"$0\")/started.tmp\" && "
            "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started.txt\"\n");
  ::chmod((src + "/AuroGame.exe").c_str(), 0755);
  WriteFile(src + "/data/world.pak", std::string(300000, 'w'));
  std::string download = disk / "GameDownload";
  fs::create_directories(download);
  platform::SpawnOptions options;
  options.workingDir = disk / "src";
  options.quiet = true;
  // -r recurses into the folder and -X leaves out the extra uid/gid and timestamp fields, while
  // the Unix permission bits are still stored.
  pid_t pid = platform::SpawnProcess({"zip", "-q", "-r", "-X", download + "/AuroGame.zip", "AuroGame"}, options);
  ASSERT_GT(pid, 0);
  platform::ProcessExit exit;
  ASSERT_TRUE(platform::WaitProcess(pid, &exit));
  ASSERT_TRUE(exit.exited && exit.code == 0);

  LaunchContext ctx;
  ctx.edition.gameId = 4000;
  ctx.edition.shortcutName = "Auro高速下载器.lnk";
  ctx.edition.executableName = "AuroDownloader.exe";
  ctx.game.GameID = 4000;
  ctx.game.GameFileName = "AuroGame.zip";
  ctx.game.RegUrl = "SOFTWARE\\AuroGame";
  ctx.game.VersionNo = "1.0.0";
  ctx.game.ZipRootPath = "AuroGame";
  ctx.game.InstallName = "AuroGame.exe";
  ctx.game.DesktopLinkName = "Auro演示游戏";
  ctx.game.GameSha256 = Sha256OfFile(download + "/AuroGame.zip");

  installtest::RecordingSink sink;
  CPackageInstaller installer(sink);
  installer.Install(download, ctx.game, ctx.edition);
  // 1 means success and -1 a timeout; Wait then lets the installer's work finish before its state
  // is read.
  ASSERT_EQ(sink.WaitDone(), 1);
  installer.Wait();
  std::vector<int> progress = sink.Progress();
  ASSERT_GE(progress.size(), 2u);
  // Progress must begin at 0, end at 100 and never go down.
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_TRUE(log.Has("Package verified."));

  // The installer reports the parent of the download folder, here the temporary disk itself.
  ctx.installDir = installer.InstallDir();
  RegisterInstalledGame(ctx);
  EXPECT_TRUE(StartGame(ctx).started);

  // The expected path is the install folder, then ZipRootPath, then InstallName:
  // disk/AuroGame/AuroGame.exe.
  const std::string game = disk.path() + "/AuroGame/AuroGame.exe";
  std::string recorded;
  ASSERT_TRUE(ReadRegString("SOFTWARE\\AuroGame", "path", recorded));
  EXPECT_EQ(recorded, game);
  ASSERT_TRUE(installtest::WaitForLine(disk.path() + "/AuroGame/started.txt"));
  // The game got no arguments and ran with its own folder as the working directory.
  EXPECT_EQ(ReadFile(disk.path() + "/AuroGame/started.txt"), "args[] cwd[" + disk.path() + "/AuroGame]\n");

  // The next start finds the game installed.
  std::string found;
  // The lookup goes through the value that registration wrote, so it returns the same path.
  ASSERT_TRUE(GetGamePath(ctx, found));
  EXPECT_EQ(found, game);
}

}  // namespace
