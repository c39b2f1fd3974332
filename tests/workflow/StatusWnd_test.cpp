/*
 * Tests CStatusWnd, the bar that moves one game through list loading, download, installation and
 * launch, against the fixture's recording view_, which keeps the picture, shown parts, texts,
 * message boxes and folder-chooser answers. Most tests use the fixture's bar_. ScriptedBar builds
 * one over a ScriptedDownload, which logs each start as "<folder> new|resume", can refuse starts
 * and replays queued task reports. Files written into downloads_ decide the start-up status, and
 * the free functions CreateDownloadDir and DefaultDownloadDir are checked on temporary folders at
 * the end.
 */
#include "workflow/StatusWnd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/EditionProfile.h"
#include "app/PlainUiServices.h"
#include "engine/FileIndex.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/support/TempDir.h"
#include "tests/workflow/BarFixture.h"
#include "tests/workflow/ScriptedDownload.h"
#include "workflow/DownloadDir.h"
#include "workflow/WindowMessages.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

class StatusWndTest : public workflowtest::BarFixture {
 protected:
  // The fixture's bar and every scripted bar are pointed at the same downloads_ folder, so the
  // files a test writes there are what InitStatus finds.
  StatusWndTest() { bar_->SetDownloadDir(downloads_); }

  // A bar on a scripted download instead of the engine, downloading into
  // `downloads_`.
  std::unique_ptr<CStatusWnd> ScriptedBar() {
    // view_ fills three slots of the dependencies, so one recorder sees everything the bar draws,
    // says or asks.
    auto bar = std::make_unique<CStatusWnd>(
        StatusWndDeps{view_, queue_, download_, db_, stats_, game_, edition_, view_, view_});
    bar->SetDownloadDir(downloads_);
    return bar;
  }

  std::string downloads_ = dir_ / "machine/GameDownload";
  workflowtest::ScriptedDownload download_;
};

// Status values 0 to 10 and what each one shows. The directory box appears only for 2, and the
// operate picture switches between start, pause and continue only for 2, 3, 4, 9 and 10.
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
  // An install percent of 42 becomes the bar's position, so the PAUSE texts then read 42% with no
  // download running.
  bar_->OnInstallProgress(42);  // what the bar shows is the bar's own
  bar_->SetStatus(DOWNLOAD_STATUS_PAUSE);
  EXPECT_EQ(view_.display.progressText, "速度: 0 KiB/s, 进度: 42%");
  EXPECT_EQ(view_.trayTip, "暂停 0 KiB/s 进度：42%");
  // DOWNLOADED forces the position to 100 regardless of the 42 before it.
  bar_->SetStatus(DOWNLOAD_STATUS_DOWNLOADED);
  EXPECT_EQ(view_.position, 100);
  EXPECT_EQ(view_.display.progressText, "下载进度: 100%");
  EXPECT_EQ(view_.trayTip, "下载成功！  进度：100%");

  // A value outside the table is stored and only redrawn.
  bar_->SetStatus(42);
  EXPECT_EQ(bar_->Status(), 42);
  EXPECT_EQ(view_.display.statusText, "下载成功！");
}

// Operate refuses with one message box while the list loads, stays silent after the list failed
// (the box count stays at 1), and adds a box while installing.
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
  // Game 4000's stored progress of 37 becomes the position and the PAUSE text, and the size text
  // reads zero on both sides.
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
  // DOWNLOADED at start-up does not begin an installation: nothing is busy and nothing is posted
  // to the queue.
  EXPECT_FALSE(bar_->InstallBusy());
  EXPECT_EQ(queue_.PendingPosts(), 0u);

  // A download cut short in its last step (the package named, the engine's
  // index not yet cut off its end): the cut is made before anything reads it.
  fs::remove(package + ".p2p");
  // Builds a package whose 300000 data bytes are followed by an engine index with every block
  // marked done. After InitStatus the file must be exactly those 300000 bytes, with the
  // FileIndexInfo::kSize trailing bytes cut.
  const std::string data(300000, 'z');
  engine::FileIndexInfo index;
  index.reset(1700000000);
  index.setFileSize(data.size());
  for (uint32_t id = 1; id <= index.blockCount(); ++id) index.markDone(id, 1700000000);
  const std::string indexBytes(reinterpret_cast<const char*>(index.bytes()), engine::FileIndexInfo::kSize);
  testsupport::WriteFile(package, data + indexBytes);
  bar_->InitStatus();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOADED);
  EXPECT_TRUE(testsupport::ReadFile(package) == data);
  // Beside a partial file the package is left to the task that finishes it.
  testsupport::WriteFile(package, data + indexBytes);
  testsupport::WriteFile(package + ".p2p", "x");
  bar_->InitStatus();
  // With a .p2p file beside it, the package keeps data plus index, with nothing cut.
  EXPECT_EQ(fs::file_size(package), data.size() + indexBytes.size());
}

// With auto-download, an empty folder stays READY with no start, while a .p2p file makes
// InitStatus start a "resume" task and show DOWNLOADING.
TEST_F(StatusWndTest, AutoDownloadResumesOnlyAPartialDownload) {
  std::unique_ptr<CStatusWnd> bar = ScriptedBar();
  std::filesystem::create_directories(downloads_);
  bar->SetAutoDownload(true);
  bar->InitStatus();
  EXPECT_EQ(bar->Status(), DOWNLOAD_STATUS_READY);
  EXPECT_TRUE(download_.starts.empty());

  testsupport::WriteFile(downloads_ + "/Game.zip.p2p", "x");
  bar->InitStatus();
  EXPECT_EQ(bar->Status(), DOWNLOAD_STATUS_DOWNLOADING);
  EXPECT_EQ(download_.starts, (std::deque<std::string>{downloads_ + " resume"}));
}

// Every refused start ends in DOWNLOAD_ERROR with exactly one box. The exception is a queued
// report of an active, running task, which turns the same refusal into DOWNLOADING with no box.
TEST_F(StatusWndTest, AStartThatCannotRunShowsDownloadErrorAndSaysSo) {
  std::unique_ptr<CStatusWnd> bar = ScriptedBar();
  download_.refuseStarts = true;  // e.g. the list's file name was refused, or no task could be made
  bar->SetDownloadDir(dir_ / "machine/Games/GameDownload");
  struct Case {
    const char* what;
    int from;
    bool running;  // the refused start found its task already running
    int expect;
  } cases[] = {
      {"new download", DOWNLOAD_STATUS_READY, false, DOWNLOAD_STATUS_DOWNLOAD_ERROR},
      {"continue after a pause", DOWNLOAD_STATUS_PAUSE, false, DOWNLOAD_STATUS_DOWNLOAD_ERROR},
      {"continue after an error", DOWNLOAD_STATUS_DOWNLOAD_ERROR, false, DOWNLOAD_STATUS_DOWNLOAD_ERROR},
      {"continue after a time-out", DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT, false, DOWNLOAD_STATUS_DOWNLOAD_ERROR},
      {"the task runs already", DOWNLOAD_STATUS_PAUSE, true, DOWNLOAD_STATUS_DOWNLOADING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Boxes and reports are cleared per case so that each case judges only its own operate.
    view_.boxes.clear();
    download_.reports.clear();
    // The report is queued before OnOperate so that the refused start finds it.
    if (c.running) {
      P2SP_TASK_INFO running{};
      running.stateCode = P2SP_STATE_ACTIVE;
      running.endCode = P2SP_END_RUNNING;
      download_.reports.push_back(running);
    }
    bar->SetStatus(c.from);
    bar->OnOperate();
    EXPECT_EQ(bar->Status(), c.expect);
    if (c.expect == DOWNLOAD_STATUS_DOWNLOAD_ERROR) {
      EXPECT_EQ(view_.boxes, (std::vector<std::string>{"下载任务启动失败, 请检查下载目录或稍后重试!"}));
    } else {
      EXPECT_TRUE(view_.boxes.empty());
    }
  }
  // At start-up with AutoDownload: no endless DOWNLOADING either.
  bar->SetDownloadDir(downloads_);
  std::filesystem::create_directories(downloads_);
  testsupport::WriteFile(downloads_ + "/Game.zip.p2p", "x");
  bar->SetAutoDownload(true);
  // The refused auto-start at start-up takes the same route to DOWNLOAD_ERROR as a refused press.
  bar->InitStatus();
  EXPECT_EQ(bar->Status(), DOWNLOAD_STATUS_DOWNLOAD_ERROR);
}

TEST_F(StatusWndTest, ListWithoutOurGameIsAListError) {
  // A list entry with game ID 0 and no file name counts as a list error at start-up.
  game_.GameID = 0;
  game_.GameFileName.clear();
  std::filesystem::create_directories(downloads_);
  bar_->InitStatus();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR);
}

// A download not yet open keeps READY and shows a box with the opening date, yet the nested folder
// a/b is still created first.
TEST_F(StatusWndTest, DownloadNotOpenYetKeepsReadyAndCreatesTheDirectory) {
  game_.DisableDownload = true;
  game_.OpenDateTime = "2026-12-24 10:00";
  bar_->SetDownloadDir(downloads_ + "/a/b");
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
  EXPECT_EQ(view_.chooserStart, downloads_);  // the browser opens where the bar downloads
  EXPECT_EQ(view_.directory, dir_ / "elsewhere");
  EXPECT_EQ(bar_->DownloadDir(), dir_ / "elsewhere");
  EXPECT_EQ(db_.GetDownPath(), dir_ / "elsewhere");

  view_.chosen.clear();  // cancelled
  bar_->OnChangeDir();
  EXPECT_EQ(bar_->DownloadDir(), dir_ / "elsewhere");
  EXPECT_EQ(view_.directory, dir_ / "elsewhere");

  // What the view shows is never read back: the bar downloads into its own
  // folder whatever the box holds.
  const std::string games = dir_ / "machine/Games/GameDownload";
  std::unique_ptr<CStatusWnd> bar = ScriptedBar();
  bar->SetDownloadDir(games);
  view_.directory = "/somewhere/else";
  bar->SetStatus(DOWNLOAD_STATUS_READY);
  bar->OnOperate();
  // The start uses the bar's folder in "new" mode, not the text put into view_.directory.
  EXPECT_EQ(download_.starts, (std::deque<std::string>{games + " new"}));
}

TEST_F(StatusWndTest, InstallMessagesMoveTheStatus) {
  bar_->SetStatus(DOWNLOAD_STATUS_DOWNLOADED);
  // A posted install-progress message moves DOWNLOADED to INSTALLING, and 140 is shown as 100%.
  bar_->HandleMessage({app::UiMessage::Kind::kPosted, WM_STATUS_INSTALL_PROGRESS, 40, 0});
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_INSTALLING);
  EXPECT_EQ(view_.display.progressText, "安装进度: 40%");
  bar_->HandleMessage({app::UiMessage::Kind::kPosted, WM_STATUS_INSTALL_PROGRESS, 140, 0});
  EXPECT_EQ(view_.display.progressText, "安装进度: 100%");
  // INSTALL_DONE with 0 as its first parameter ends in INSTALL_ERROR.
  bar_->HandleMessage({app::UiMessage::Kind::kPosted, WM_STATUS_INSTALL_DONE, 0, 0});
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_INSTALL_ERROR);
  // The bar returns false for WM_MAIN_EXIT, so that message is left to whoever called it.
  EXPECT_FALSE(bar_->HandleMessage({app::UiMessage::Kind::kPosted, WM_MAIN_EXIT, 1, 0}));
}

TEST_F(StatusWndTest, TickWithoutATaskChangesNothing) {
  bar_->SetStatus(DOWNLOAD_STATUS_READY);
  const StatusDisplay before = view_.display;
  bar_->UpdateProgress();
  EXPECT_EQ(view_.display.statusText, before.statusText);
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_READY);
}

// CreateDownloadDir sets err on success as well as on failure. Its last argument is compared with
// game.GameID: 3000 against 4000 gives the unknown-error text.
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
  // A path below a regular file cannot be created, which gives its own failure text.
  EXPECT_FALSE(CreateDownloadDir(err, dir / "file/sub", game, 4000));
  EXPECT_EQ(err, "创建下载目录失败!");
}

TEST(DownloadDir, DefaultIsADedicatedGamesFolder) {
  TempDir dir;
  {
    // Never the machine root itself, whose folder holds the program's state.
    ScopedEnv machine("AURO_MACHINE_ROOT", dir.path());
    EXPECT_EQ(DefaultDownloadDir(), dir / "Games/GameDownload");
    EXPECT_EQ(InitialDownloadDir("/stored/dir"), "/stored/dir");
  }
  {
    // A player's games folder at home; root's under /opt, never "/".
    ScopedEnv machine("AURO_MACHINE_ROOT", "");
    ScopedEnv home("HOME", dir.path());
    EXPECT_EQ(DefaultDownloadDir(), ::geteuid() == 0 ? std::string("/opt/Games/GameDownload")
                                                     : dir / "Games/GameDownload");
  }
}

// With registry.db at the machine root, folders beside it or beside or inside ProgramData are
// refused with their own text and not created, while the default and other folders are accepted.
TEST(DownloadDir, ChosenFolderWhoseParentHoldsTheProgramsStateIsRefused) {
  TempDir machine;
  ScopedEnv root("AURO_MACHINE_ROOT", machine.path());
  testsupport::WriteFile(machine / "registry.db", "");
  GameInfo game;
  game.GameID = 4000;
  game.GameFileName = "Game.zip";
  game.ZipRootPath = "Game";
  game.GameSize = 1;
  struct Case {
    std::string dir;
    bool accepted;
  } cases[] = {
      {machine / "Games/GameDownload", true},
      {DefaultDownloadDir(), true},
      {machine / "elsewhere/GameDownload", true},
      {machine / "GameDownload", false},                           // unpacked beside registry.db
      {machine / "ProgramData/GameDownload", false},               // beside the data folder
      {machine / "ProgramData/AuroDownloader/GameDownload", false}, // inside it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    std::string err;
    EXPECT_EQ(CreateDownloadDir(err, c.dir, game, 4000), c.accepted);
    EXPECT_EQ(err, c.accepted ? "创建下载目录成功!" : "该目录不能用于安装游戏, 请选择其他目录!");
    EXPECT_EQ(std::filesystem::is_directory(c.dir), c.accepted);  // a refused folder is not made
  }
}

}  // namespace
