#include "workflow/StatusWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/EditionProfile.h"
#include "app/PlainUiServices.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/support/TempDir.h"
#include "tests/workflow/BarFixture.h"
#include "workflow/DownloadDir.h"
#include "workflow/WindowMessages.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

class StatusWndTest : public workflowtest::BarFixture {
 protected:
  StatusWndTest() { view_.SetDirectoryText(downloads_); }

  std::string downloads_ = dir_ / "machine/GameDownload";
};

TEST_F(StatusWndTest, DisplayTablePerStatus) {
  struct Row {
    int status;
    OperatePicture picture;
    bool directory, progress;
    const char* statusText;
  } rows[] = {
      {0, OperatePicture::kOther, false, false, "正在下载配置文件..."},
      {1, OperatePicture::kOther, false, false, "配置文件下载失败！请重新启动！"},
      {2, OperatePicture::kStart, true, false, "高速下载，快人一步！"},
      {3, OperatePicture::kPause, false, true, "正在下载..."},
      {4, OperatePicture::kContinue, false, true, "暂停"},
      {5, OperatePicture::kOther, false, true, "下载成功！"},
      {6, OperatePicture::kOther, false, true, "正在安装..."},
      {7, OperatePicture::kOther, false, false, "安装失败！"},
      {8, OperatePicture::kOther, false, false, "安装成功！"},
      {9, OperatePicture::kContinue, false, true, "下载超时！"},
      {10, OperatePicture::kContinue, false, true, "下载失败！"},
  };
  for (const Row& r : rows) {
    bar_->SetStatus(r.status);
    EXPECT_EQ(view_.picture, r.picture) << r.status;
    EXPECT_EQ(view_.directoryShown, r.directory) << r.status;
    EXPECT_EQ(view_.progressShown, r.progress) << r.status;
    EXPECT_EQ(view_.display.statusText, r.statusText) << r.status;
    EXPECT_EQ(view_.display.status, r.status);
  }
  view_.SetProgressPosition(42);
  bar_->SetStatus(DOWNLOAD_STATUS_PAUSE);
  EXPECT_EQ(view_.display.progressText, "速度: 0 KiB/s, 进度: 42%");
  EXPECT_EQ(view_.trayTip, "暂停 0 KiB/s 进度：42%");
  bar_->SetStatus(DOWNLOAD_STATUS_DOWNLOADED);
  EXPECT_EQ(view_.position, 100);
  EXPECT_EQ(view_.display.progressText, "下载进度: 100%");
  EXPECT_EQ(view_.trayTip, "下载成功！  进度：100%");

  // A value outside the table is stored and only redrawn.
  bar_->SetStatus(42);
  EXPECT_EQ(bar_->Status(), 42);
  EXPECT_EQ(view_.display.statusText, "下载成功！");
}

TEST_F(StatusWndTest, OperateWhileTheListLoadsOrAfterItFailed) {
  bar_->SetStatus(DOWNLOAD_STATUS_DOWNLOADING_XML);
  bar_->OnOperate();
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], "请等待配置文件下载完成!");
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOADING_XML);

  bar_->SetStatus(DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR);
  bar_->OnOperate();
  EXPECT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR);

  bar_->SetStatus(DOWNLOAD_STATUS_INSTALLING);
  bar_->OnOperate();
  EXPECT_EQ(view_.boxes.back(), "请等待安装完成!");
}

TEST_F(StatusWndTest, StartUpStatusFromWhatLiesOnDisk) {
  namespace fs = std::filesystem;
  fs::create_directories(downloads_);
  const std::string package = downloads_ + "/Game.zip";

  // Nothing there: READY, and the downloader's launcher exists.
  bar_->InitStatus();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_READY);
  EXPECT_TRUE(fs::exists(dir_ / "machine/Desktop/Auro高速下载器.desktop"));

  // A partial file: PAUSE with the stored progress.
  testsupport::WriteFile(package + ".p2p", "x");
  ASSERT_TRUE(db_.UpdateGameInfo(game_));
  ASSERT_TRUE(db_.UpdateDownloadingInfo(4000, 37, 370));
  bar_->InitStatus();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_PAUSE);
  EXPECT_EQ(view_.position, 37);
  EXPECT_EQ(view_.display.sizeText, "0.00MiB/0.00MiB");
  EXPECT_EQ(view_.display.progressText, "速度: 0 KiB/s, 进度: 37%");

  // The package and the partial file: DOWNLOADED wins, nothing installs.
  testsupport::WriteFile(package, "zip");
  bar_->InitStatus();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOADED);
  EXPECT_FALSE(bar_->InstallBusy());
  EXPECT_EQ(queue_.PendingPosts(), 0u);
}

TEST_F(StatusWndTest, AutoDownloadResumesOnlyAPartialDownload) {
  std::filesystem::create_directories(downloads_);
  bar_->SetAutoDownload(true);
  bar_->InitStatus();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_READY);

  testsupport::WriteFile(downloads_ + "/Game.zip.p2p", "x");
  bar_->InitStatus();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOADING);
}

TEST_F(StatusWndTest, ListWithoutOurGameIsAListError) {
  game_.GameID = 0;
  game_.GameFileName.clear();
  std::filesystem::create_directories(downloads_);
  bar_->InitStatus();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR);
}

TEST_F(StatusWndTest, DownloadNotOpenYetKeepsReadyAndCreatesTheDirectory) {
  game_.DisableDownload = true;
  game_.OpenDateTime = "2026-12-24 10:00";
  view_.SetDirectoryText(downloads_ + "/a/b");
  bar_->SetStatus(DOWNLOAD_STATUS_READY);
  bar_->OnOperate();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_READY);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], "游戏将于 2026-12-24 10:00 开放下载，敬请期待！");
  EXPECT_TRUE(std::filesystem::is_directory(downloads_ + "/a/b"));
}

TEST_F(StatusWndTest, ChangeDirectoryStoresTheChoice) {
  view_.chosen = dir_ / "elsewhere";
  bar_->OnChangeDir();
  EXPECT_EQ(view_.chooserTitle, "请选择文件保存目录");
  EXPECT_EQ(view_.directory, dir_ / "elsewhere");
  EXPECT_EQ(db_.GetDownPath(), dir_ / "elsewhere");

  view_.chosen.clear();  // cancelled
  bar_->OnChangeDir();
  EXPECT_EQ(view_.directory, dir_ / "elsewhere");
}

TEST_F(StatusWndTest, InstallMessagesMoveTheStatus) {
  bar_->SetStatus(DOWNLOAD_STATUS_DOWNLOADED);
  bar_->HandleMessage({app::UiMessage::Kind::kPosted, WM_STATUS_INSTALL_PROGRESS, 40, 0});
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_INSTALLING);
  EXPECT_EQ(view_.display.progressText, "安装进度: 40%");
  bar_->HandleMessage({app::UiMessage::Kind::kPosted, WM_STATUS_INSTALL_PROGRESS, 140, 0});
  EXPECT_EQ(view_.display.progressText, "安装进度: 100%");
  bar_->HandleMessage({app::UiMessage::Kind::kPosted, WM_STATUS_INSTALL_DONE, 0, 0});
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_INSTALL_ERROR);
  EXPECT_FALSE(bar_->HandleMessage({app::UiMessage::Kind::kPosted, WM_MAIN_EXIT, 1, 0}));
}

TEST_F(StatusWndTest, TickWithoutATaskChangesNothing) {
  bar_->SetStatus(DOWNLOAD_STATUS_READY);
  const StatusDisplay before = view_.display;
  bar_->UpdateProgress();
  EXPECT_EQ(view_.display.statusText, before.statusText);
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_READY);
}

TEST(DownloadDir, CheckBeforeANewDownload) {
  TempDir dir;
  GameInfo game;
  game.GameID = 4000;
  game.GameFileName = "Game.zip";
  std::string err;

  // Missing nested folders are created; a size that fits passes.
  game.GameSize = 1;
  EXPECT_TRUE(CreateDownloadDir(err, dir / "x/y/z", game, 4000));
  EXPECT_EQ(err, "创建下载目录成功!");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y/z"));

  // More than the disk holds fails, unless a partial file is already there.
  game.GameSize = INT64_MAX;
  EXPECT_FALSE(CreateDownloadDir(err, dir / "x/y/z", game, 4000));
  EXPECT_EQ(err, "磁盘剩余空间不足, 请选择其他磁盘!");
  testsupport::WriteFile(dir / "x/y/z/Game.zip.p2p", "p");
  EXPECT_TRUE(CreateDownloadDir(err, dir / "x/y/z", game, 4000));

  // Another game's record, or a folder that cannot be made.
  game.GameID = 3000;
  EXPECT_FALSE(CreateDownloadDir(err, dir / "x", game, 4000));
  EXPECT_EQ(err, "创建下载目录出现未知错误!");
  testsupport::WriteFile(dir / "file", "f");
  EXPECT_FALSE(CreateDownloadDir(err, dir / "file/sub", game, 4000));
  EXPECT_EQ(err, "创建下载目录失败!");
}

TEST(DownloadDir, DefaultIsWritableAndAbsolute) {
  TempDir dir;
  {
    ScopedEnv machine("AURO_MACHINE_ROOT", dir.path());
    EXPECT_EQ(DefaultDownloadDir(), dir / "GameDownload");
    EXPECT_EQ(InitialDownloadDir("/stored/dir"), "/stored/dir");
  }
  {
    // A machine root the player may not write to: the games folder at home.
    ScopedEnv machine("AURO_MACHINE_ROOT", "/proc");
    ScopedEnv home("HOME", dir.path());
    EXPECT_EQ(DefaultDownloadDir(), dir / "Games/GameDownload");
  }
}

}  // namespace
