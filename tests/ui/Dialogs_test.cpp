/*
 * Exercises the exit reminder and the settings dialog on the real main window: each test reaches a
 * dialog through the window's buttons or posted messages, types and clicks as a user would, then
 * checks what was stored in the database, handed to the facade, or whether the application quit.
 * Refused input keeps the dialog open with a red message, checked both through the flow's model
 * and in a painted picture of the dialog.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "tests/ui/UiFixture.h"
#include "ui/CommEditEx.h"
#include "ui/CommImgButton.h"
#include "ui/ExitRemindDlg.h"
#include "ui/QtMessageQueue.h"
#include "ui/SettingDlg.h"
#include "workflow/DownloadStatus.h"
#include "workflow/MainFlow.h"
#include "workflow/StatusWnd.h"
#include "workflow/WindowMessages.h"

namespace {

using uitest::CountPixels;
using uitest::IsKeyColour;
using uitest::IsRed;
using uitest::WaitFor;

class DialogsTest : public uitest::UiFixture {
 protected:
  // The window with a download that could go on in the background.
  void OpenWithPartialDownload() {
    // A partial download together with a game list already read is what makes closing ask instead
    // of quitting at once.
    LeaveAPartialDownload();
    OpenWindow();
    window_->Flow().OnGameListOutcome(true);
  }
  CExitRemindDlg* CloseForReminder() {
    // (12, 8) is inside the 24x17 close button.
    QTest::mouseClick(window_->CloseButton(), Qt::LeftButton, {}, QPoint(12, 8));
    EXPECT_TRUE(WaitFor([&] { return window_->ExitReminder() != nullptr; }));
    // Lets pending events, such as the first paint, run before the dialog is handed back.
    QApplication::processEvents();
    return window_->ExitReminder();
  }
  void Click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }
  void CheckDialogPicture(CRgnDialog* dlg, const std::string& name, bool red) {
    QApplication::processEvents();
    const QImage picture = dlg->Picture();
    SavePicture(picture, name);
    // Both dialogs are 407x193; the checks expect no visible key colour, a transparent rounded
    // corner, a blue caption and red text in the message area only when `red` is set.
    ASSERT_EQ(picture.size(), QSize(407, 193));
    EXPECT_EQ(CountPixels(picture, picture.rect(), IsKeyColour), 0);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);  // rounded corner cut
    const QRgb caption = picture.pixel(200, 12);
    EXPECT_GT(qBlue(caption), qRed(caption) + 40);
    EXPECT_EQ(CountPixels(picture, QRect(230, 60, 170, 50), IsRed) > 5, red);
  }
};

TEST_F(DialogsTest, ReminderRefusesZeroThenGoesOnSlowlyInTheBackground) {
  // The engine runs, so that the download really goes on in the background
  // (a start that fails keeps the window up with the error).
  facade_.SetLogFolder(dir_ / "data");
  ASSERT_TRUE(facade_.InitEngine());
  OpenWithPartialDownload();
  CExitRemindDlg* dlg = CloseForReminder();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->size(), QSize(407, 193));
  // The reminder opens over the main window's top-left corner.
  EXPECT_EQ(dlg->pos(), window_->pos());
  CheckDialogPicture(dlg, "exit-remind", false);
  // The edit shows 30 with the focus and the caret at the end.
  QLineEdit* edit = dlg->SpeedEdit()->Inner();
  EXPECT_EQ(edit->text(), "30");
  EXPECT_TRUE(edit->isEnabled());
  // Selecting both digits and deleting them empties the edit, so the typed 0 is the whole value.
  edit->setSelection(0, 2);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, "0");
  Click(dlg->OkButton(), QPoint(50, 20));
  // The wait ends either when the model is gone or when it holds an error, so a wrong outcome
  // fails at the next assertion instead of timing out.
  ASSERT_TRUE(WaitFor([&] { return !window_->Flow().ExitReminderModel() ||
                                   !window_->Flow().ExitReminderModel()->ErrorText().empty(); }));
  ASSERT_EQ(window_->ExitReminder(), dlg);  // still open
  CheckDialogPicture(dlg, "exit-remind-red-message", true);
  // One backspace removes the lone 0 before 15 is typed.
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, "15");
  QTest::keyClick(edit, Qt::Key_Return);  // Enter does nothing
  QTest::qWait(10);
  ASSERT_EQ(window_->ExitReminder(), dlg);
  Click(dlg->OkButton(), QPoint(50, 20));
  ASSERT_TRUE(WaitFor([&] { return window_->ExitReminder() == nullptr; }));
  EXPECT_FALSE(window_->isVisible());  // hidden, downloading in the background
  EXPECT_EQ(window_->Bar().Status(), DOWNLOAD_STATUS_DOWNLOADING);
  // The accepted limit reaches the stored exit limit and the facade's download limit, while the
  // upload limit stays 0.
  EXPECT_EQ(db_.GetExitLimit(), 15);
  EXPECT_EQ(facade_.DownLimit(), 15);
  EXPECT_EQ(facade_.UploadLimit(), 0);
  EXPECT_EQ(quits_, 0);
  // Stops the download the engine started so it does not outlive the test.
  facade_.StopGameDownload();
}

TEST_F(DialogsTest, ReminderCancelEscapeAndSystemCloseStoreNothing) {
  OpenWithPartialDownload();
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    CExitRemindDlg* dlg = CloseForReminder();
    ASSERT_NE(dlg, nullptr);
    // Choosing the exit radio disables the speed edit; none of the three ways of leaving may store
    // that choice.
    Click(dlg, QPoint(15, 104));  // the exit radio
    EXPECT_FALSE(dlg->SpeedEdit()->Inner()->isEnabled());
    if (way == 0) Click(dlg->CancelButton(), QPoint(50, 20));
    if (way == 1) QTest::keyClick(dlg, Qt::Key_Escape);
    if (way == 2) dlg->close();  // a close from the system
    ASSERT_TRUE(WaitFor([&] { return window_->ExitReminder() == nullptr; }));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(db_.GetExitOption(), 0);
    EXPECT_EQ(quits_, 0);
  }
}

TEST_F(DialogsTest, TwoQuickClosesShowOneReminderAndExitRadioQuits) {
  OpenWithPartialDownload();
  // Two exit requests queued back to back must open a single reminder; the short wait gives the
  // second one time to be handled.
  window_->Queue().Post(WM_MAIN_EXIT, 0, 0);
  window_->Queue().Post(WM_MAIN_EXIT, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return window_->ExitReminder() != nullptr; }));
  CExitRemindDlg* first = window_->ExitReminder();
  QTest::qWait(20);
  EXPECT_EQ(window_->ExitReminder(), first);
  Click(first, QPoint(15, 104));
  Click(first->OkButton(), QPoint(50, 20));
  ASSERT_TRUE(WaitFor([&] { return quits_ == 1; }));
  EXPECT_EQ(db_.GetExitOption(), 1);
}

TEST_F(DialogsTest, SettingsRefuseAnEmptyLimitThenApplyIt) {
  OpenWindow();
  Click(window_->SettingsButton(), QPoint(15, 8));
  ASSERT_TRUE(WaitFor([&] { return window_->SettingsDialog() != nullptr; }));
  CSettingDlg* dlg = window_->SettingsDialog();
  QLineEdit* down = dlg->DownEdit()->Inner();
  // With no download limit in use the edit shows the unlimited text and is disabled; ticking the
  // box at (18, 70) enables it, clears it and focuses it.
  EXPECT_EQ(down->text(), QStringLiteral("无限制"));
  EXPECT_FALSE(down->isEnabled());
  EXPECT_FALSE(dlg->UpEdit()->Inner()->isEnabled());
  CheckDialogPicture(dlg, "settings", false);
  Click(dlg, QPoint(18, 70));  // the download check box
  EXPECT_TRUE(down->isEnabled());
  EXPECT_EQ(down->text(), "");
  EXPECT_TRUE(down->hasFocus());
  Click(dlg->OkButton(), QPoint(50, 20));
  // As above, the wait ends on success or on an error in the download row of the settings model.
  ASSERT_TRUE(WaitFor([&] { return !window_->Flow().SettingsModel() ||
                                   !window_->Flow().SettingsModel()->Down().error.empty(); }));
  ASSERT_EQ(window_->SettingsDialog(), dlg);
  CheckDialogPicture(dlg, "settings-red-message", true);
  QTest::keyClicks(down, "100");
  // Enter must not accept the dialog; only the OK click applies 100 and turns the limit on.
  QTest::keyClick(down, Qt::Key_Enter);  // nothing
  Click(dlg->OkButton(), QPoint(50, 20));
  ASSERT_TRUE(WaitFor([&] { return window_->SettingsDialog() == nullptr; }));
  EXPECT_EQ(db_.GetDownLimit(), 100);
  EXPECT_EQ(db_.GetUseDownLimit(), 1);
  EXPECT_EQ(facade_.DownLimit(), 100);
  EXPECT_EQ(facade_.UploadLimit(), 0);
}

TEST_F(DialogsTest, SettingsEscapeKeepsEverything) {
  OpenWindow();
  window_->Queue().Post(WM_MAIN_SETTINGS, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return window_->SettingsDialog() != nullptr; }));
  CSettingDlg* dlg = window_->SettingsDialog();
  Click(dlg, QPoint(18, 98));  // upload on
  QTest::keyClicks(dlg->UpEdit()->Inner(), "64");
  // Escape drops both the ticked box and the typed 64, so nothing is stored.
  QTest::keyClick(dlg, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return window_->SettingsDialog() == nullptr; }));
  EXPECT_EQ(db_.GetUploadLimit(), 0);
  EXPECT_EQ(db_.GetUseUploadLimit(), 0);
}

}  // namespace
