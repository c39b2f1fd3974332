#include "install/PackageInstaller.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "install/PackageHash.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using installtest::LogCapture;
using installtest::RecordingSink;
using installtest::WriteZip;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

InstallEdition Edition() {
  InstallEdition e;
  e.gameId = 4000;
  e.shortcutName = "Auro高速下载器.lnk";
  e.executableName = "AuroDownloader.exe";
  return e;
}

GameInfo ZipGame() {
  GameInfo g;
  g.GameID = 4000;
  g.PackageType = 0;
  g.GameFileName = "AuroGame.zip";
  g.ZipRootPath = "Game";
  g.InstallName = "Game.exe";
  return g;
}

TEST(PackagePaths, PackageFileAndInstallFolder) {
  TempDir dir;
  fs::create_directories(dir / "GameDownload");
  GameInfo game = ZipGame();
  EXPECT_EQ(PackageFilePath(dir / "GameDownload", game, Edition()), dir / "GameDownload/AuroGame.zip");
  EXPECT_EQ(PackageFilePath(dir / "GameDownload/", game, Edition()), dir / "GameDownload/AuroGame.zip");
  EXPECT_EQ(PackageFilePath("", game, Edition()), "");
  for (const char* bad : {"../evil.exe", "a/b.zip", "..\\x.exe", "..", "."}) {
    game.GameFileName = bad;
    EXPECT_EQ(PackageFilePath(dir / "GameDownload", game, Edition()), "") << bad;
  }
  game = ZipGame();
  game.GameID = 3000;  // not the edition's game
  EXPECT_EQ(PackageFilePath(dir / "GameDownload", game, Edition()), "");

  // The install folder is the download folder's parent, absolute and clean.
  EXPECT_EQ(InstallDirFor(dir / "GameDownload"), dir.path() + "/");
  EXPECT_EQ(InstallDirFor(dir / "GameDownload/"), dir.path() + "/");
  EXPECT_EQ(InstallDirFor(dir / "GameDownload/./"), dir.path() + "/");
  EXPECT_EQ(InstallDirFor(dir / "missing"), "");
  EXPECT_EQ(InstallDirFor(""), "");
  EXPECT_EQ(InstallDirFor("/"), "/");
  std::string before = fs::current_path().string();
  fs::current_path(dir.path());
  EXPECT_EQ(InstallDirFor("GameDownload"), dir.path() + "/");
  fs::current_path(before);
}

struct ZipInstall : ::testing::Test {
  TempDir dir;
  std::string download = dir / "GameDownload";
  std::string package = download + "/AuroGame.zip";
  RecordingSink sink;
  LogCapture log;

  void SetUp() override { fs::create_directories(download); }
};

TEST_F(ZipInstall, UnpacksNextToTheDownloadFolderAndPostsProgress) {
  ASSERT_TRUE(WriteZip(package, {{"Game/Game.exe", std::string(40000, 'g'), 0100755}}));
  CPackageInstaller installer(sink);
  installer.Install(download, ZipGame(), Edition());
  ASSERT_EQ(sink.WaitDone(), 1);
  installer.Wait();
  EXPECT_EQ(sink.Progress(), (std::vector<int>{0, 40, 81, 100, 100}));
  EXPECT_EQ(sink.Done(), (std::vector<int>{1}));
  EXPECT_EQ(installer.InstallDir(), dir.path() + "/");
  EXPECT_EQ(fs::file_size(dir / "Game/Game.exe"), 40000u);
  EXPECT_FALSE(fs::exists(download + "/Game"));
  EXPECT_TRUE(log.Has("Ready to install, install type, zip package!"));
  EXPECT_TRUE(log.Has("UnzipPath:" + dir.path() + "/"));
  EXPECT_TRUE(log.Has("Start unzip[" + package + "], dest[" + dir.path() + "/]"));
  EXPECT_TRUE(log.Has("Package unverified, the game list gives no hash."));
}

TEST_F(ZipInstall, HashDecidesWhetherThePackageIsUnpacked) {
  ASSERT_TRUE(WriteZip(package, {{"Game/Game.exe", "game"}}));
  GameInfo game = ZipGame();

  game.GameSha256 = std::string(64, 'a');  // not this package
  {
    CPackageInstaller installer(sink);
    installer.Install(download, game, Edition());
    ASSERT_EQ(sink.WaitDone(), 0);
  }
  EXPECT_EQ(sink.Progress(), (std::vector<int>{0}));
  EXPECT_FALSE(fs::exists(dir / "Game"));
  EXPECT_TRUE(log.Has("Package check [FAILED]. Hash mismatch"));

  RecordingSink second;
  game.GameSha256 = Sha256OfFile(package);
  CPackageInstaller installer(second);
  installer.Install(download, game, Edition());
  ASSERT_EQ(second.WaitDone(), 1);
  EXPECT_EQ(ReadFile(dir / "Game/Game.exe"), "game");
  EXPECT_TRUE(log.Has("Package verified."));
}

TEST_F(ZipInstall, FailuresPostDoneZero) {
  // A damaged archive is a failed installation, not a success.
  WriteFile(package, "PK\x03\x04 but nothing more");
  CPackageInstaller installer(sink);
  installer.Install(download, ZipGame(), Edition());
  ASSERT_EQ(sink.WaitDone(), 0);
  installer.Wait();
  EXPECT_EQ(sink.Progress(), (std::vector<int>{0}));

  // A file that cannot be created.
  RecordingSink second;
  CPackageInstaller again(second);
  ASSERT_TRUE(WriteZip(package, {{"Game/Game.exe", "game"}}));
  WriteFile(dir / "Game", "a file where the folder belongs");
  again.Install(download, ZipGame(), Edition());
  ASSERT_EQ(second.WaitDone(), 0);
}

TEST_F(ZipInstall, NothingHappensWithoutFolderOrRecord) {
  CPackageInstaller installer(sink);
  installer.Install(dir / "missing", ZipGame(), Edition());
  EXPECT_FALSE(installer.Busy());
  EXPECT_EQ(installer.InstallDir(), "");
  EXPECT_TRUE(log.Has("UnzipPath:\n") || log.Has("UnzipPath:\r\n"));

  GameInfo other = ZipGame();
  other.GameID = 0;  // the game list did not hold the game
  installer.Install(download, other, Edition());
  EXPECT_FALSE(installer.Busy());
  installer.Wait();
  EXPECT_TRUE(sink.Progress().empty());
  EXPECT_TRUE(sink.Done().empty());

  // Once computed, the install folder stays when the download folder goes.
  installer.SetInstallDir(dir.path() + "/");
  ASSERT_TRUE(WriteZip(package, {{"x.txt", "x"}}));
  installer.Install(download, ZipGame(), Edition());
  ASSERT_EQ(sink.WaitDone(), 1);
  installer.Wait();
  EXPECT_EQ(ReadFile(dir / "x.txt"), "x");
}

// Holds the worker at its first message until the test lets it go on.
class HoldingSink : public RecordingSink {
 public:
  void PostInstallProgress(int percent) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [this] { return open_; });
    }
    RecordingSink::PostInstallProgress(percent);
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

TEST_F(ZipInstall, SecondRequestWhileRunningIsRefused) {
  ASSERT_TRUE(WriteZip(package, {{"Game/Game.exe", std::string(100000, 'g')}}));
  HoldingSink holding;
  CPackageInstaller installer(holding);
  installer.Install(download, ZipGame(), Edition());
  EXPECT_TRUE(installer.Busy());
  installer.Install(download, ZipGame(), Edition());  // the first one is still running
  EXPECT_TRUE(log.Has("Install is still running, request ignored."));
  holding.Release();
  ASSERT_EQ(holding.WaitDone(), 1);
  installer.Wait();
  EXPECT_EQ(holding.Done(), (std::vector<int>{1}));
  // Once it has ended, the next request runs again.
  installer.Install(download, ZipGame(), Edition());
  installer.Wait();
  EXPECT_EQ(holding.Done(), (std::vector<int>{1, 1}));
}

struct ExeInstall : ZipInstall {
  std::string marker = dir / "installer-started.txt";
  GameInfo game;

  void SetUp() override {
    ZipInstall::SetUp();
    game = ZipGame();
    game.PackageType = 1;
    game.GameFileName = "setup.exe";
    // Downloaded files arrive without the executable bit.
    WriteFile(download + "/setup.exe", "#!/bin/sh\necho \"started[$#] cwd[$(pwd)]\" >> '" + marker + "'\n");
    ::chmod((download + "/setup.exe").c_str(), 0644);
  }
};

TEST_F(ExeInstall, StartsTheInstallerAndReportsDone) {
  CPackageInstaller installer(sink);
  installer.Install(download, game, Edition());
  ASSERT_EQ(sink.WaitDone(), 1);
  installer.Wait();
  EXPECT_TRUE(sink.Progress().empty());
  ASSERT_TRUE(installtest::WaitForLine(marker));
  EXPECT_EQ(ReadFile(marker), "started[0] cwd[" + fs::current_path().string() + "]\n");
  EXPECT_TRUE(log.Has("Ready to install, install type, exe package!"));
  EXPECT_TRUE(log.Has("Start to install exe package, setup process id["));
  EXPECT_FALSE(log.Has("setup process id[0]"));
  EXPECT_EQ(installer.InstallDir(), "");  // an installer leaves the install folder empty
}

TEST_F(ExeInstall, MismatchingInstallerIsNotRun) {
  game.GameSha256 = std::string(64, '0');
  CPackageInstaller installer(sink);
  installer.Install(download, game, Edition());
  ASSERT_EQ(sink.WaitDone(), 0);
  installer.Wait();
  EXPECT_EQ(installtest::FileMode(download + "/setup.exe"), 0644u);  // never made runnable
  EXPECT_FALSE(log.Has("Start to install exe package"));
  EXPECT_TRUE(log.Has("Hash mismatch"));
}

TEST_F(ExeInstall, MissingInstallerPostsNothing) {
  game.GameFileName = "other.exe";
  CPackageInstaller installer(sink);
  installer.Install(download, game, Edition());
  EXPECT_FALSE(installer.Busy());
  EXPECT_TRUE(log.Has("Install exe failed! downloaded_file[" + download + "/other.exe]."));
  game.GameFileName = "../setup.exe";
  installer.Install(dir / "GameDownload/sub", game, Edition());
  EXPECT_TRUE(log.Has("Install exe failed! downloaded_file[]."));
  installer.Wait();
  EXPECT_TRUE(sink.Done().empty());
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
