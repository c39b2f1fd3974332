/*
 * Tests CMainFlow on a real CStatusWnd that drives a scripted download, with every window and
 * dialog hook replaced by a lambda that counts its calls or appends its name to a string. Messages
 * go in through Send as posted UiMessages. The tests then check the flow's own state (Quit,
 * GameListReady, the open dialog models), the bar's status, the values stored in the database and
 * the limits set on the facade. They cover the order of initialisation, every answer to the exit
 * reminder, settings validation, window commands and the tray tip length.
 */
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
#include "tests/workflow/ScriptedDownload.h"
#include "workflow/StatusWnd.h"
#include "workflow/WindowMessages.h"

namespace {


class MainFlowTest : public workflowtest::BarFixture {
 protected:
  // fetch_ takes the base fixture's members, which already exist. download_ is declared before
  // fetch_, so the bar can use it. flow_ is built last because it keeps references to bar_, fetch_
  // and hooks_.
  MainFlowTest() : fetch_(game_, facade_, stats_) {
    // The bar drives a scripted download; the flow keeps the real facade
    // for its limits.
    bar_ = std::make_unique<CStatusWnd>(StatusWndDeps{view_, queue_, download_, db_, stats_, game_, edition_, view_, view_});
    bar_->Create();
    // The return value stands for whether the reminder dialog could be shown; setting
    // reminderCanShow_ to false drives the case where a reminder that cannot show means exit.
    hooks_.showExitReminder = [this](CExitRemindModel&) {
      ++reminders_;
      return reminderCanShow_;
    };
    hooks_.closeExitReminder = [this] { ++reminderCloses_; };
    // Both refresh hooks bump one shared counter, so a refused answer in either dialog shows up as
    // the same count.
    hooks_.refreshExitReminder = [this] { ++refreshes_; };
    hooks_.showSettings = [this](CSettingsModel&) {
      ++settingsShown_;
      return true;
    };
    hooks_.closeSettings = [this] { ++settingsCloses_; };
    hooks_.refreshSettings = [this] { ++refreshes_; };
    // Window hooks append their names to window_, so a test compares the whole sequence of window
    // actions as one string.
    hooks_.hideWindow = [this] { window_ += "hide;"; };
    hooks_.showWindow = [this] { window_ += "show;"; };
    hooks_.minimizeWindow = [this] { window_ += "minimize;"; };
    hooks_.restoreWindow = [this] { window_ += "restore;"; };
    hooks_.activateWindow = [this] { window_ += "activate;"; };
    hooks_.setTrayTip = [this](const std::string& tip) { tip_ = tip; };
    hooks_.quit = [this](int) { ++quits_; };
    flow_ = std::make_unique<CMainFlow>(
        MainFlowDeps{queue_, *bar_, fetch_, facade_, db_, stats_, edition_}, hooks_);
  }

  // Wraps an id and wParam as a posted message with lParam 0 and returns whether HandleMessage
  // took it.
  bool Send(unsigned id, int64_t wParam = 0) {
    return flow_->HandleMessage({app::UiMessage::Kind::kPosted, id, wParam, 0});
  }

  workflowtest::ScriptedDownload download_;
  CGameListFetch fetch_;
  MainFlowHooks hooks_;
  std::unique_ptr<CMainFlow> flow_;
  int reminders_ = 0;
  bool reminderCanShow_ = true;
  int reminderCloses_ = 0;
  int refreshes_ = 0;
  int settingsShown_ = 0;
  int settingsCloses_ = 0;
  std::string window_;
  std::string tip_;
  int quits_ = 0;
};

// PumpOnce(0) does not wait, so the three posts must already be queued, in this order, when
// OnInitDialog returns.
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

// The game list has not been read yet, so exit quits at once even though a partial download
// exists.
TEST_F(MainFlowTest, ClosingBeforeTheListIsReadQuitsAtOnce) {
  LeaveAPartialDownload();
  flow_->OnExit(0);
  EXPECT_TRUE(flow_->Quit());
  EXPECT_EQ(reminders_, 0);
  EXPECT_EQ(quits_, 1);
}

// Both values must be readable, and the stored path must exist on disk.
TEST_F(MainFlowTest, WritesTheRunningProgramToTheRegistry) {
  flow_->WriteRunningProgramToRegistry();
  std::string path, version;
  EXPECT_TRUE(ReadRegString("SOFTWARE\\AuroDownloader", "path", path));
  EXPECT_TRUE(ReadRegString("SOFTWARE\\AuroDownloader", "version", version));
  EXPECT_TRUE(std::filesystem::exists(path));
}

// A failed fetch leaves the list not ready and shows the list error. A later success, once a
// download directory is set, moves the bar to ready.
TEST_F(MainFlowTest, ListErrorAndStartUpStatusAfterTheFetch) {
  flow_->OnGameListOutcome(false);
  EXPECT_FALSE(flow_->GameListReady());
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR);
  bar_->SetDownloadDir(dir_ / "dl");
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

// With the stored record updated as shown, exit skips the reminder.
TEST_F(MainFlowTest, CompleteDownloadExitsWithoutAsking) {
  LeaveAPartialDownload();
  ASSERT_TRUE(db_.UpdateDownloadingInfo(4000, 100, 1000));
  flow_->OnGameListOutcome(true);
  flow_->OnExit(0);
  EXPECT_TRUE(flow_->Quit());
  EXPECT_EQ(reminders_, 0);
}

// reminders_ counts each showing of the dialog. The cancel, dismiss and keep-downloading rounds
// and the tray exit make four in total, and a second close while the dialog is open adds none.
TEST_F(MainFlowTest, ReminderAnswers) {
  LeaveAPartialDownload();
  flow_->OnGameListOutcome(true);

  // Cancel: nothing happens, the window stays.
  Send(WM_MAIN_EXIT);
  EXPECT_EQ(reminders_, 1);
  ASSERT_NE(flow_->ExitReminderModel(), nullptr);
  Send(WM_MAIN_EXIT);  // a second close while it shows is ignored
  Send(ID_TRAY_EXIT);
  EXPECT_EQ(reminders_, 1);
  Send(WM_EXIT_REMIND_CANCEL);
  EXPECT_EQ(reminderCloses_, 1);
  EXPECT_EQ(flow_->ExitReminderModel(), nullptr);
  EXPECT_FALSE(flow_->Quit());

  // Escape or a system close: cancel too.
  Send(WM_MAIN_EXIT);
  flow_->OnExitReminderDismissed();
  EXPECT_EQ(reminderCloses_, 2);
  EXPECT_FALSE(flow_->Quit());
  EXPECT_EQ(window_, "");

  // Keep downloading: a refused speed keeps it open, then 25 is stored,
  // applied and the window hides.
  Send(WM_MAIN_EXIT);
  // Speed "0" is refused: the dialog refreshes and stays open.
  flow_->ExitReminderModel()->SetSpeedText("0");
  Send(WM_EXIT_REMIND_OK);
  EXPECT_EQ(refreshes_, 1);
  ASSERT_NE(flow_->ExitReminderModel(), nullptr);
  // "25" is accepted and closes the dialog. The down limit becomes 25, the upload limit stays 0,
  // and the download resumes from the stored path while the window hides.
  flow_->ExitReminderModel()->SetSpeedText("25");
  Send(WM_EXIT_REMIND_OK);
  EXPECT_EQ(flow_->ExitReminderModel(), nullptr);
  EXPECT_FALSE(flow_->Quit());
  EXPECT_EQ(window_, "hide;");
  EXPECT_EQ(facade_.DownLimit(), 25);
  EXPECT_EQ(facade_.UploadLimit(), 0);
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOADING);
  EXPECT_EQ(download_.starts, (std::deque<std::string>{db_.GetDownPath() + " resume"}));

  // Exit directly from the tray's 退出.
  Send(ID_TRAY_EXIT);
  // A click at the exit radio's top-left corner picks exit; that answer is stored as exit option
  // 1.
  flow_->ExitReminderModel()->Click(CExitRemindModel::kExitRadio.left,
                                    CExitRemindModel::kExitRadio.top);
  Send(WM_EXIT_REMIND_OK);
  EXPECT_EQ(reminders_, 4);
  EXPECT_TRUE(flow_->Quit());
  EXPECT_EQ(quits_, 1);
  EXPECT_EQ(db_.GetExitOption(), 1);
}

// refuseStarts makes the one start attempt fail. The bar then shows the download error, one
// message box is shown, and the window is left visible.
TEST_F(MainFlowTest, ABackgroundResumeThatCannotStartShowsTheErrorAndKeepsTheWindow) {
  LeaveAPartialDownload();
  flow_->OnGameListOutcome(true);
  download_.refuseStarts = true;  // e.g. the engine cannot make the task
  Send(WM_MAIN_EXIT);
  ASSERT_NE(flow_->ExitReminderModel(), nullptr);
  flow_->ExitReminderModel()->SetSpeedText("25");
  Send(WM_EXIT_REMIND_OK);
  EXPECT_EQ(flow_->ExitReminderModel(), nullptr);
  EXPECT_EQ(download_.starts.size(), 1u);
  EXPECT_EQ(bar_->Status(), DOWNLOAD_STATUS_DOWNLOAD_ERROR);
  EXPECT_EQ(view_.boxes, (std::vector<std::string>{"下载任务启动失败, 请检查下载目录或稍后重试!"}));
  EXPECT_EQ(window_, "");  // not hidden: the player sees the error
  EXPECT_FALSE(flow_->Quit());
}

TEST_F(MainFlowTest, AReminderThatCannotShowMeansExit) {
  LeaveAPartialDownload();
  flow_->OnGameListOutcome(true);
  // With the show hook returning false, the flow quits instead of waiting for an answer.
  reminderCanShow_ = false;
  Send(WM_MAIN_EXIT);
  EXPECT_EQ(reminders_, 1);
  EXPECT_TRUE(flow_->Quit());
}

TEST_F(MainFlowTest, SettingsApplyOnlyWhatPasses) {
  Send(WM_MAIN_SETTINGS);
  // A second open request while settings are open does not show the dialog again.
  Send(WM_MAIN_SETTINGS);  // already open
  EXPECT_EQ(settingsShown_, 1);
  CSettingsModel* model = flow_->SettingsModel();
  ASSERT_NE(model, nullptr);
  // Turning the down limit on with an empty text is refused: the dialog refreshes and does not
  // close.
  model->Click(CSettingsModel::kDownCheck.left, CSettingsModel::kDownCheck.top);
  Send(WM_SETTING_OK);  // empty: refused, stays open
  EXPECT_EQ(refreshes_, 1);
  EXPECT_EQ(settingsCloses_, 0);
  model->SetDownText("100");
  Send(WM_SETTING_OK);
  EXPECT_EQ(settingsCloses_, 1);
  EXPECT_EQ(flow_->SettingsModel(), nullptr);
  EXPECT_EQ(facade_.DownLimit(), 100);
  EXPECT_EQ(facade_.UploadLimit(), 0);
  // Cancel stores and applies nothing.
  Send(WM_MAIN_SETTINGS);
  // The check is toggled again before cancel, yet the stored flag stays 1 and the limit stays 100.
  flow_->SettingsModel()->Click(CSettingsModel::kDownCheck.left, CSettingsModel::kDownCheck.top);
  Send(WM_SETTING_CANCEL);
  EXPECT_EQ(settingsCloses_, 2);
  EXPECT_EQ(db_.GetUseDownLimit(), 1);
  EXPECT_EQ(facade_.DownLimit(), 100);
}

TEST_F(MainFlowTest, WindowCommandsAndTrayTip) {
  const struct {
    unsigned id;
    const char* expected;
  } rows[] = {{WM_MAIN_MINIMIZE, "minimize;"}, {WM_MAIN_RESTORE, "restore;"},
              {ID_TRAY_HIDE, "hide;"},         {ID_TRAY_SHOW, "show;"},
              {WM_MAIN_ACTIVATE_SELF, "activate;"}};
  // window_ is cleared for each row, so each command must call exactly its own hook.
  for (const auto& row : rows) {
    window_.clear();
    EXPECT_TRUE(Send(row.id));
    EXPECT_EQ(window_, row.expected) << row.id;
  }
  // A 300-character tip is cut to kMaxTrayTipChars.
  flow_->SetTrayTip(std::string(300, 'x'));
  EXPECT_EQ(tip_, std::string(kMaxTrayTipChars, 'x'));
}

TEST_F(MainFlowTest, ExitRequestAfterALaunchNeverAsks) {
  LeaveAPartialDownload();
  flow_->OnGameListOutcome(true);
  // wParam 1 on the exit message means exit after a launch: it quits with no reminder, even with a
  // partial download.
  EXPECT_TRUE(flow_->HandleMessage({app::UiMessage::Kind::kPosted, WM_MAIN_EXIT, 1, 0}));
  EXPECT_TRUE(flow_->Quit());
  EXPECT_EQ(reminders_, 0);
}

}  // namespace
