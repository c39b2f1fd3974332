/*
 * Tests the package installer against temporary folders: the rules for the package path and the
 * install folder, zip unpacking beside the download folder, hash checks that set a bad package
 * aside, refusals reported as done 0 with a cause, a second request made while one is running, and
 * starting an installer executable. Each test hands CPackageInstaller a RecordingSink and calls
 * Install. It waits for the sink's done message, then calls Wait for the worker to end before it
 * checks files, progress and log lines. The edition and the zip game share game id 4000, and a
 * request for any other id is refused.
 */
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

// Its game id matches ZipGame's, so requests built from ZipGame are accepted; a test changes
// GameID to get a refusal.
InstallEdition Edition() {
  InstallEdition e;
  e.gameId = 4000;
  e.shortcutName = "Auro高速下载器.lnk";
  e.executableName = "AuroDownloader.exe";
  return e;
}

// A zip package (PackageType 0) whose files lie under its Game folder; ExeInstall switches
// PackageType to 1 for an installer executable.
GameInfo ZipGame() {
  GameInfo g;
  g.GameID = 4000;
  g.PackageType = 0;
  g.GameFileName = "AuroGame.zip";
  g.ZipRootPath = "Game";
  g.InstallName = "Game.exe";
  return g;
}

// PackageFilePath joins the download folder and the game's file name, with or without a trailing
// slash. It yields empty for an empty folder, for a name that is not a plain file name, and for a
// game id other than the edition's.
TEST(PackagePaths, PackageFileAndInstallFolder) {
  TempDir dir;
  fs::create_directories(dir / "GameDownload");
  GameInfo game = ZipGame();
  EXPECT_EQ(PackageFilePath(dir / "GameDownload", game, Edition()), dir / "GameDownload/AuroGame.zip");
  EXPECT_EQ(PackageFilePath(dir / "GameDownload/", game, Edition()), dir / "GameDownload/AuroGame.zip");
  EXPECT_EQ(PackageFilePath("", game, Edition()), "");
  // Forward slashes, back slashes, "." and ".." are all refused, so the package path cannot point
  // outside the download folder.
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
  // The root has no parent above it, so it maps to itself.
  EXPECT_EQ(InstallDirFor("/"), "/");
  // A relative folder is resolved against the working folder; the old working folder is restored
  // afterwards so that later tests are unaffected.
  std::string before = fs::current_path().string();
  fs::current_path(dir.path());
  EXPECT_EQ(InstallDirFor("GameDownload"), dir.path() + "/");
  fs::current_path(before);
}

// A temp folder holding GameDownload with the package inside, a sink that records every message,
// and a capture of the log lines.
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
  // Progress opens with 0 and ends with 100 twice; 40 and 81 are what 16384 and 32768 of the 40000
  // bytes give rounded down, as in the unpacker's own progress.
  EXPECT_EQ(sink.Progress(), (std::vector<int>{0, 40, 81, 100, 100}));
  EXPECT_EQ(sink.Done(), (std::vector<int>{1}));
  EXPECT_EQ(installer.InstallDir(), dir.path() + "/");
  // The archive's Game folder lands in the download folder's parent, never inside the download
  // folder.
  EXPECT_EQ(fs::file_size(dir / "Game/Game.exe"), 40000u);
  EXPECT_FALSE(fs::exists(download + "/Game"));
  EXPECT_TRUE(log.Has("Ready to install, install type, zip package!"));
  EXPECT_TRUE(log.Has("UnzipPath:" + dir.path() + "/"));
  EXPECT_TRUE(log.Has("Start unzip[" + package + "], dest[" + dir.path() + "/]"));
  // With no GameSha256 the package is unpacked unchecked, and the log says so.
  EXPECT_TRUE(log.Has("Package unverified, the game list gives no hash."));
}

TEST_F(ZipInstall, HashDecidesWhetherThePackageIsUnpacked) {
  ASSERT_TRUE(WriteZip(package, {{"Game/Game.exe", "game"}}));
  const std::string bytes = ReadFile(package);
  GameInfo game = ZipGame();

  // Not this package: refused and set aside, so that a new download can take
  // its place; the same bytes again mean the origin serves that file.
  game.GameSha256 = std::string(64, 'a');
  // In every case the refused package ends up as the only .damaged copy. The cause is
  // kPackageDamagedAgain only when the copy kept before held exactly the same bytes.
  const struct {
    const char* what;
    std::string keptBefore;  // the copy set aside earlier; empty: none
    InstallFailure why;
  } cases[] = {
      {"first damaged package", "", InstallFailure::kPackageDamaged},
      {"other bytes than the copy kept", "an older package", InstallFailure::kPackageDamaged},
      {"the same bytes as the copy kept", bytes, InstallFailure::kPackageDamagedAgain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a known state: either no earlier copy or the given one.
    fs::remove(package + ".damaged");
    if (!c.keptBefore.empty()) WriteFile(package + ".damaged", c.keptBefore);
    WriteFile(package, bytes);
    RecordingSink refused;
    CPackageInstaller installer(refused);
    installer.Install(download, game, Edition());
    ASSERT_EQ(refused.WaitDone(), 0);
    installer.Wait();
    EXPECT_EQ(refused.Why(), (std::vector<InstallFailure>{c.why}));
    // Only the opening 0 is posted, because the hash check fails before any unpacking progress.
    EXPECT_EQ(refused.Progress(), (std::vector<int>{0}));
    EXPECT_FALSE(fs::exists(package));
    EXPECT_EQ(ReadFile(package + ".damaged"), bytes);  // one copy, for inspection
    EXPECT_FALSE(fs::exists(dir / "Game"));
  }
  EXPECT_TRUE(log.Has("Package check [FAILED]. Hash mismatch"));
  EXPECT_TRUE(log.Has("Package damaged, set aside as[" + package + ".damaged]."));
  EXPECT_TRUE(log.Has("Package damaged, set aside as[" + package +
                      ".damaged], the same bytes as the one set aside before."));

  WriteFile(package, bytes);
  RecordingSink second;
  // With the matching hash the same bytes install normally, and Why holds kNone.
  game.GameSha256 = Sha256OfFile(package);
  CPackageInstaller installer(second);
  installer.Install(download, game, Edition());
  ASSERT_EQ(second.WaitDone(), 1);
  EXPECT_EQ(second.Why(), (std::vector<InstallFailure>{InstallFailure::kNone}));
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
  // A file named Game where the archive needs a folder makes unpacking fail.
  WriteFile(dir / "Game", "a file where the folder belongs");
  again.Install(download, ZipGame(), Edition());
  ASSERT_EQ(second.WaitDone(), 0);
}

// Each case is refused before unpacking starts, so no progress at all is posted, and each logs its
// own line. A name that is not a plain file name logs an empty path, because PackageFilePath
// returned empty.
TEST_F(ZipInstall, EveryRequestThatCannotRunEndsWithDoneZeroAndItsCause) {
  ASSERT_TRUE(WriteZip(package, {{"Game/x.txt", "x"}}));
  const struct {
    const char* what;
    std::string downloadDir;
    int gameId;
    int packageType;
    const char* fileName;
    InstallFailure why;
    std::string logLine;
  } cases[] = {
      {"the list does not hold the game", download, 0, 0, "AuroGame.zip", InstallFailure::kNotTheEditionsGame,
       "Install [FAILED]. The game list holds no game[4000]."},
      {"zip: the download folder is gone, no install folder known", dir / "missing", 4000, 0, "AuroGame.zip",
       InstallFailure::kNoInstallFolder, "Install [FAILED]. The download folder[" + dir / "missing" +
       "] does not exist and no install folder is known."},
      {"zip: no package file", download, 4000, 0, "Other.zip", InstallFailure::kNoPackage,
       "Install [FAILED]. Package file missing[" + download + "/Other.zip]."},
      {"zip: a name that is not a plain file name", download, 4000, 0, "../AuroGame.zip",
       InstallFailure::kNoPackage, "Install [FAILED]. Package file missing[]."},
      {"installer: no package file", download, 4000, 1, "setup.exe", InstallFailure::kNoPackage,
       "Install exe failed! downloaded_file[" + download + "/setup.exe]."},
      {"installer: a name that is not a plain file name", download, 4000, 1, "../setup.exe",
       InstallFailure::kNoPackage, "Install exe failed! downloaded_file[]."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink refused;
    CPackageInstaller installer(refused);
    GameInfo game = ZipGame();
    game.GameID = c.gameId;
    game.PackageType = c.packageType;
    game.GameFileName = c.fileName;
    installer.Install(c.downloadDir, game, Edition());
    ASSERT_EQ(refused.WaitDone(), 0);
    installer.Wait();
    EXPECT_EQ(refused.Why(), (std::vector<InstallFailure>{c.why}));
    EXPECT_TRUE(refused.Progress().empty());
    EXPECT_TRUE(log.Has(c.logLine)) << log.Text();
  }
  // None of the refused requests created anything in the install folder.
  EXPECT_FALSE(fs::exists(dir / "Game"));

  // Once computed, the install folder stays when the download folder goes.
  CPackageInstaller installer(sink);
  // A folder set beforehand with SetInstallDir serves as the unpack target.
  installer.SetInstallDir(dir.path() + "/");
  installer.Install(download, ZipGame(), Edition());
  ASSERT_EQ(sink.WaitDone(), 1);
  installer.Wait();
  EXPECT_EQ(ReadFile(dir / "Game/x.txt"), "x");
}

TEST_F(ZipInstall, UnsafeInstallFolderIsRefusedWithDoneZero) {
  // The download folder sits directly in the machine root: its parent holds
  // the program's state (the registry store, the data folder).
  testsupport::ScopedEnv machine("AURO_MACHINE_ROOT", dir.path());
  WriteFile(dir / "registry.db", "the store");
  ASSERT_TRUE(WriteZip(package, {{"Game/Game.exe", "game"}, {"registry.db", "overwritten!"}}));
  CPackageInstaller installer(sink);
  installer.Install(download, ZipGame(), Edition());
  ASSERT_EQ(sink.WaitDone(), 0);
  installer.Wait();
  EXPECT_TRUE(sink.Progress().empty());
  EXPECT_FALSE(fs::exists(dir / "Game"));
  EXPECT_EQ(ReadFile(dir / "registry.db"), "the store");
  EXPECT_TRUE(log.Has("Unzip [FAILED]. Unsafe install folder[" + dir.path() + "/]: "));
}

// Holds the worker at its first message until the test lets it go on.
class HoldingSink : public RecordingSink {
 public:
  // Holds the worker's first progress post until Release, keeping the install running while the
  // test sends a second request.
  void PostInstallProgress(int percent) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate form copes with spurious wakeups and with Release arriving before the wait
      // starts.
      released_.wait(lock, [this] { return open_; });
    }
    RecordingSink::PostInstallProgress(percent);
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is set under the lock, so a waiter cannot test open_ and go to sleep between the
    // store and the notify.
    open_ = true;
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

// While the worker is held, Busy is true and the second Install only logs a line. Done therefore
// holds a single 1 after the release.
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
  // After Wait the installer is no longer busy, so this request runs to a second done 1.
  installer.Wait();
  EXPECT_EQ(holding.Done(), (std::vector<int>{1, 1}));
}

// The same folders, but the game is an installer executable (PackageType 1). It is a shell script
// that appends its argument count and its working folder to a marker file.
struct ExeInstall : ZipInstall {
  std::string marker = dir / "installer-started.txt";
  GameInfo game;

  // Mode 0644 mirrors a fresh download. The next test shows the script still starts, so running it
  // does not depend on the downloaded mode.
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

// The installer gets no arguments and runs in the test's working folder. No progress is posted and
// InstallDir stays empty. WaitForLine is needed because the script runs in its own process and may
// finish after done is posted.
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
  // A process id of 0 would mean that no process was started.
  EXPECT_FALSE(log.Has("setup process id[0]"));
  EXPECT_EQ(installer.InstallDir(), "");  // an installer leaves the install folder empty
}

// A hash mismatch stops the installer before it runs: it is renamed to .damaged, and its 0644 mode
// is left as it was.
TEST_F(ExeInstall, MismatchingInstallerIsNotRun) {
  game.GameSha256 = std::string(64, '0');
  CPackageInstaller installer(sink);
  installer.Install(download, game, Edition());
  ASSERT_EQ(sink.WaitDone(), 0);
  installer.Wait();
  EXPECT_EQ(sink.Why(), (std::vector<InstallFailure>{InstallFailure::kPackageDamaged}));
  EXPECT_FALSE(fs::exists(download + "/setup.exe"));
  EXPECT_EQ(installtest::FileMode(download + "/setup.exe.damaged"), 0644u);  // set aside, never made runnable
  EXPECT_FALSE(log.Has("Start to install exe package"));
  EXPECT_TRUE(log.Has("Hash mismatch"));
}

}  // namespace
