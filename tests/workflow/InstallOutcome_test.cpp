// How an installation ends as the status bar shows it: every request ends in
// INSTALLED or INSTALL_ERROR with its cause, never in INSTALLING; a package
// that fails its check is set aside and downloaded once more, and a second
// failure ends the road instead of looping.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "install/PackageHash.h"
#include "platform/MachinePaths.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/HttpTestOrigin.h"
#include "tests/workflow/BarFixture.h"
#include "workflow/DownloadStatus.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

class InstallOutcomeTest : public workflowtest::BarFixture {
 protected:
  InstallOutcomeTest() {
    game_.ZipRootPath = "Game";
    game_.InstallName = "Game.exe";
    game_.RegUrl = "SOFTWARE\\AuroGame";
    bar_->SetDownloadDir(downloads_);
  }

  // Hands every posted message to the bar until the installation has ended
  // and its messages are all handled.
  void Settle() {
    for (int round = 0; round < 100; ++round) {
      bar_->WaitForInstall();
      bool handled = false;
      while (auto message = queue_.PumpOnce(0)) {
        bar_->HandleMessage(*message);
        handled = true;
      }
      if (!handled && !bar_->InstallBusy()) return;
    }
  }

  // The once-a-second tick (every 100 ms here) with the messages in between,
  // until `done` holds; bounded at two minutes.
  bool TickUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1200; ++i) {
      bar_->UpdateProgress();
      while (auto message = queue_.PumpOnce(0)) bar_->HandleMessage(*message);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string downloads_ = dir_ / "machine/Games/GameDownload";
};

TEST_F(InstallOutcomeTest, EveryPathEndsInInstalledOrInstallError) {
  const struct {
    const char* what;
    std::function<void(GameInfo&, const std::string& downloads)> arrange;
    int expect;
    std::string cause;
  } cases[] = {
      // First: no installation has computed an install folder yet.
      {"zip: the download folder is gone", [](GameInfo&, const std::string&) {}, DOWNLOAD_STATUS_INSTALL_ERROR,
       "下载目录不存在, 无法确定安装目录"},
      {"zip: the package is gone", [](GameInfo&, const std::string& d) { fs::create_directories(d); },
       DOWNLOAD_STATUS_INSTALL_ERROR, "找不到安装包"},
      {"zip: the archive is damaged",
       [](GameInfo&, const std::string& d) {
         fs::create_directories(d);
         WriteFile(d + "/Game.zip", "PK\x03\x04 and nothing more");
       },
       DOWNLOAD_STATUS_INSTALL_ERROR, "解压失败 (安装包损坏或无法写入文件)"},
      {"installer: the package is gone",
       [](GameInfo& g, const std::string& d) {
         fs::create_directories(d);
         g.PackageType = 1;
         g.GameFileName = "setup.exe";
       },
       DOWNLOAD_STATUS_INSTALL_ERROR, "找不到安装包"},
      {"installer: a folder where the package belongs",
       [](GameInfo& g, const std::string& d) {
         fs::create_directories(d + "/setup.exe");  // a folder where the file belongs
         g.PackageType = 1;
         g.GameFileName = "setup.exe";
       },
       DOWNLOAD_STATUS_INSTALL_ERROR, "找不到安装包"},
      {"the list's record is not the edition's game", [](GameInfo& g, const std::string&) { g.GameID = 3000; },
       DOWNLOAD_STATUS_INSTALL_ERROR, "游戏列表中没有本游戏"},
      {"zip: installed",
       [](GameInfo&, const std::string& d) {
         fs::create_directories(d);
         ASSERT_TRUE(installtest::WriteZip(d + "/Game.zip", {{"Game/readme.txt", "hello"}}));
       },
       DOWNLOAD_STATUS_INSTALLED, ""},
      {"zip: installed, but the registry store cannot be written",
       [](GameInfo&, const std::string& d) {
         fs::create_directories(d);
         ASSERT_TRUE(installtest::WriteZip(d + "/Game.zip", {{"Game/readme.txt", "hello"}}));
         fs::remove(platform::RegistryStorePath());
         fs::create_directories(platform::RegistryStorePath());  // a folder where the file belongs
       },
       DOWNLOAD_STATUS_INSTALL_ERROR,
       "游戏文件已安装, 但无法登记游戏: 注册表存储 " + platform::RegistryStorePath() + " 无法写入"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "machine/Games");
    const GameInfo saved = game_;
    c.arrange(game_, downloads_);
    // Pressed in DOWNLOADED, then (after a failure) in INSTALL_ERROR: both
    // end; INSTALLING never stays.
    for (int from : {DOWNLOAD_STATUS_DOWNLOADED, DOWNLOAD_STATUS_INSTALL_ERROR}) {
      if (c.expect == DOWNLOAD_STATUS_INSTALLED && from == DOWNLOAD_STATUS_INSTALL_ERROR) break;
      bar_->SetStatus(from);
      bar_->OnOperate();
      Settle();
      EXPECT_EQ(bar_->Status(), c.expect) << DownloadStatusName(from);
      EXPECT_EQ(bar_->Cause(), c.cause);
    }
    game_ = saved;
    fs::remove_all(platform::RegistryStorePath());
  }
  // The files of the last one stay: installing again registers again.
  EXPECT_EQ(ReadFile(dir_ / "machine/Games/Game/readme.txt"), "hello");
}

TEST_F(InstallOutcomeTest, AnInstallAskedForWhileOneRunsStillEnds) {
  fs::create_directories(downloads_);
  WriteFile(downloads_ + "/Game.zip", "PK\x03\x04 and nothing more");
  bar_->SetStatus(DOWNLOAD_STATUS_DOWNLOADED);
  bar_->Install();
  bar_->Install();  // refused while the first runs (its result comes), or run again once it has ended
  Settle();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_INSTALL_ERROR);
  EXPECT_EQ(bar_->Cause(), "解压失败 (安装包损坏或无法写入文件)");
}

// A real origin serves a package whose SHA-256 is not the one the list gives
// (the list is wrong, or the origin has an older file of the same name).
TEST_F(InstallOutcomeTest, ADamagedPackageIsSetAsideAndFetchedOnceMore) {
  fs::create_directories(dir_ / "zips");
  const std::string served = dir_ / "zips/Game.zip";
  ASSERT_TRUE(installtest::WriteZip(served, {{"Game/Game.exe", "the game"}}));
  const std::string bytes = ReadFile(served);
  testsupport::HttpTestOrigin origin(bytes);
  game_.DownUrl = origin.Url("/Game.zip");
  game_.GameSize = static_cast<int64_t>(bytes.size());
  game_.GameSha256 = std::string(64, 'b');
  facade_.SetLogFolder(dir_ / "data");
  ASSERT_TRUE(facade_.InitEngine());
  fs::create_directories(downloads_);
  const std::string package = downloads_ + "/Game.zip";

  // First download: refused, set aside, back to READY with the reason.
  bar_->SetStatus(DOWNLOAD_STATUS_READY);
  bar_->OnOperate();
  ASSERT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOADING);
  ASSERT_TRUE(TickUntil([&] { return bar_->Status() == DOWNLOAD_STATUS_READY; })) << bar_->Status();
  Settle();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_READY);
  EXPECT_EQ(bar_->Cause(), "安装包已损坏 (哈希值不符)");
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], "安装包已损坏 (哈希值不符), 需要重新下载。损坏的文件保留为 " + package +
                                ".damaged 以便检查。");
  EXPECT_FALSE(fs::exists(package));
  EXPECT_EQ(ReadFile(package + ".damaged"), bytes);
  EXPECT_FALSE(fs::exists(dir_ / "machine/Games/Game"));

  // The new download fails the same way: the list and the origin disagree.
  // INSTALL_ERROR with that cause, and nothing starts again by itself.
  bar_->OnOperate();
  ASSERT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOADING);
  ASSERT_TRUE(TickUntil([&] { return bar_->Status() == DOWNLOAD_STATUS_INSTALL_ERROR; })) << bar_->Status();
  Settle();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_INSTALL_ERROR);
  EXPECT_EQ(bar_->Cause(), "安装包已损坏 (哈希值不符)");
  EXPECT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(ReadFile(package + ".damaged"), bytes);
  EXPECT_FALSE(fs::exists(dir_ / "machine/Games/Game"));
  EXPECT_GE(origin.BytesServed(), 2 * bytes.size());  // fetched twice
  P2SP_TASK_INFO info{};
  EXPECT_FALSE(facade_.PollGameDownload(info));  // and no third time

  // Once the list gives the right hash, the package fetched anew installs.
  game_.GameSha256 = Sha256OfFile(package + ".damaged");
  bar_->SetStatus(DOWNLOAD_STATUS_READY);
  bar_->OnOperate();
  ASSERT_TRUE(TickUntil([&] { return bar_->Status() == DOWNLOAD_STATUS_INSTALLED; })) << bar_->Status();
  EXPECT_EQ(ReadFile(dir_ / "machine/Games/Game/Game.exe"), "the game");
}

}  // namespace
