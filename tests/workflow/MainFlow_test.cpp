#include "workflow/MainFlow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/EditionProfile.h"
#include "app/PlainUiServices.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "workflow/GameListFetch.h"
#include "install/ShellHelpers.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/support/TempDir.h"
#include "tests/workflow/BarFixture.h"
#include "workflow/StatusWnd.h"
#include "workflow/WindowMessages.h"

namespace {


class MainFlowTest : public workflowtest::BarFixture {
 protected:
  MainFlowTest() : fetch_(game_, facade_, stats_) {
    hooks_.runExitReminder = [this] {
      ++reminders_;
      if (reenterOnReminder_) flow_->OnExit(0);  // a second close while it shows
      return reminderAnswer_;
    };
    hooks_.hideWindow = [this] { hidden_ = true; };
    hooks_.quit = [this](int) { ++quits_; };
    flow_ = std::make_unique<CMainFlow>(
        MainFlowDeps{queue_, *bar_, fetch_, facade_, db_, stats_, edition_}, hooks_);
  }

  // A download that could go on: stored directory, file name and its file.
  void LeaveAPartialDownload() {
    const std::string dl = dir_ / "dl";
    std::filesystem::create_directories(dl);
    testsupport::WriteFile(dl + "/Game.zip.p2p", "p");
    ASSERT_TRUE(db_.UpdateGameInfo(game_));
    ASSERT_TRUE(db_.UpdateDownPath(dl));
    ASSERT_TRUE(db_.UpdateDownFileName(4000, dl + "/Game.zip.p2p"));
    ASSERT_TRUE(db_.UpdateDownloadingInfo(4000, 40, 400));
  }

  CGameListFetch fetch_;
  MainFlowHooks hooks_;
  std::unique_ptr<CMainFlow> flow_;
  int reminders_ = 0;
  int reminderAnswer_ = ID_EXIT_OK;
  bool reenterOnReminder_ = false;
  bool hidden_ = false;
  int quits_ = 0;
};

TEST_F(MainFlowTest, InitialisationPostsInOrderAndStartsTheTick) {
  flow_->OnInitDialog();
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOADING_XML);
  EXPECT_TRUE(queue_.TimerRunning(kTimerStatusTick));
  const unsigned expected[] = {WM_MAIN_NAVIGATE, WM_MAIN_LOAD_GAMELIST, WM_MAIN_WRITE_REG};
  for (unsigned id : expected) {
    auto message = queue_.PumpOnce(0);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->id, id);
  }
}

TEST_F(MainFlowTest, ClosingBeforeTheListIsReadQuitsAtOnce) {
  LeaveAPartialDownload();
  flow_->OnExit(0);
  EXPECT_TRUE(flow_->Quit());
  EXPECT_EQ(reminders_, 0);
  EXPECT_EQ(quits_, 1);
}

TEST_F(MainFlowTest, WritesTheRunningProgramToTheRegistry) {
  flow_->WriteRunningProgramToRegistry();
  std::string path, version;
  EXPECT_TRUE(ReadRegString("SOFTWARE\\AuroDownloader", "path", path));
  EXPECT_TRUE(ReadRegString("SOFTWARE\\AuroDownloader", "version", version));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(MainFlowTest, ListErrorAndStartUpStatusAfterTheFetch) {
  flow_->OnGameListOutcome(false);
  EXPECT_FALSE(flow_->GameListReady());
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR);
  view_.SetDirectoryText(dir_ / "dl");
  flow_->OnGameListOutcome(true);
  EXPECT_TRUE(flow_->GameListReady());
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_READY);
}

TEST_F(MainFlowTest, NothingToContinueExitsWithoutAsking) {
  flow_->OnGameListOutcome(true);
  flow_->OnExit(0);  // no stored directory or file: no reminder
  EXPECT_TRUE(flow_->Quit());
  EXPECT_EQ(reminders_, 0);
}

TEST_F(MainFlowTest, CompleteDownloadExitsWithoutAsking) {
  LeaveAPartialDownload();
  ASSERT_TRUE(db_.UpdateDownloadingInfo(4000, 100, 1000));
  flow_->OnGameListOutcome(true);
  flow_->OnExit(0);
  EXPECT_TRUE(flow_->Quit());
  EXPECT_EQ(reminders_, 0);
}

TEST_F(MainFlowTest, ReminderAnswers) {
  LeaveAPartialDownload();
  flow_->OnGameListOutcome(true);

  reminderAnswer_ = ID_EXIT_CANCEL;
  flow_->OnExit(0);
  EXPECT_EQ(reminders_, 1);
  EXPECT_FALSE(flow_->Quit());

  // A second close while the reminder shows is ignored.
  reenterOnReminder_ = true;
  reminderAnswer_ = ID_EXIT_MINIMIZED;
  ASSERT_TRUE(db_.UpdateExitLimit(30));
  flow_->OnExit(0);
  EXPECT_EQ(reminders_, 2);
  EXPECT_FALSE(flow_->Quit());
  EXPECT_TRUE(hidden_);
  EXPECT_EQ(facade_.DownLimit(), 30);
  EXPECT_EQ(facade_.UploadLimit(), 0);
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOADING);

  reenterOnReminder_ = false;
  reminderAnswer_ = ID_EXIT_OK;
  flow_->OnExit(0);
  EXPECT_EQ(reminders_, 3);
  EXPECT_TRUE(flow_->Quit());
  EXPECT_EQ(quits_, 1);
}

TEST_F(MainFlowTest, ExitRequestAfterALaunchNeverAsks) {
  LeaveAPartialDownload();
  flow_->OnGameListOutcome(true);
  EXPECT_TRUE(flow_->HandleMessage({app::UiMessage::Kind::kPosted, WM_MAIN_EXIT, 1, 0}));
  EXPECT_TRUE(flow_->Quit());
  EXPECT_EQ(reminders_, 0);
}

}  // namespace
