#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QTest>

#include "tests/ui/UiFixture.h"
#include "ui/CommImgButton.h"
#include "ui/NotifyIcon.h"
#include "ui/QtMessageQueue.h"
#include "ui/StatusBarWidget.h"
#include "workflow/DownloadStatus.h"
#include "workflow/MainFlow.h"
#include "workflow/StatusWnd.h"
#include "workflow/WindowMessages.h"

namespace {

using uitest::CountPixels;
using uitest::IsKeyColour;
using uitest::IsRed;
using uitest::WaitFor;

class MainWindowTest : public uitest::UiFixture {};

TEST_F(MainWindowTest, CreationLayoutAndInitialisation) {
  OpenWindow();
  EXPECT_EQ(window_->size(), QSize(490, 350));
  EXPECT_EQ(window_->TitleHeight(), 18);
  EXPECT_EQ(window_->CloseButton()->geometry(), QRect(466, 0, 24, 17));
  EXPECT_EQ(window_->MinimizeButton()->geometry(), QRect(442, 0, 24, 17));
  EXPECT_EQ(window_->SettingsButton()->geometry(), QRect(412, 0, 30, 17));
  EXPECT_EQ(window_->StatusBar()->geometry(), QRect(0, 261, 490, 89));
  EXPECT_EQ(window_->windowTitle().toStdString(), edition_.DisplayName());
  EXPECT_EQ(window_->Bar().Status(), DOWNLOAD_STATUS_DOWNLOADING_XML);
  EXPECT_TRUE(window_->Queue().TimerRunning(kTimerStatusTick));
  // The shape leaves out the rounded corners of the title strip.
  EXPECT_FALSE(window_->Shape().contains(QPoint(0, 0)));
  EXPECT_TRUE(window_->Shape().contains(QPoint(245, 100)));
}

TEST_F(MainWindowTest, EscapeEnterAndDoubleClickDoNothing) {
  OpenWindow();
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  QTest::keyClick(window_.get(), Qt::Key_Return);
  QTest::mouseDClick(window_.get(), Qt::LeftButton, {}, QPoint(200, 9));
  QTest::qWait(20);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMaximized());
  EXPECT_EQ(quits_, 0);
}

TEST_F(MainWindowTest, SystemCloseGoesThroughTheExitDecision) {
  OpenWindow();
  // The list is not read yet: the decision quits at once, nothing asked.
  window_->close();
  ASSERT_TRUE(WaitFor([&] { return quits_ == 1; }));
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(window_->ExitReminder(), nullptr);
}

TEST_F(MainWindowTest, CloseButtonWithNothingToContinueExits) {
  OpenWindow();
  window_->Flow().OnGameListOutcome(true);
  QTest::mouseClick(window_->CloseButton(), Qt::LeftButton, {}, QPoint(12, 8));
  ASSERT_TRUE(WaitFor([&] { return quits_ == 1; }));
  EXPECT_EQ(window_->ExitReminder(), nullptr);
}

TEST_F(MainWindowTest, TrayCommandsShowHideAndExit) {
  OpenWindow();
  QMenu* menu = window_->TrayMenu();
  ASSERT_NE(menu, nullptr);
  menu->actions()[1]->trigger();  // 隐藏窗口
  ASSERT_TRUE(WaitFor([&] { return !window_->isVisible(); }));
  menu->actions()[0]->trigger();  // 显示窗口
  ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
  window_->hide();
  window_->RequestActivation();  // a second instance: comes forward even when hidden
  ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
  window_->Queue().Post(WM_MAIN_MINIMIZE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return window_->isMinimized(); }));
  window_->Queue().Post(WM_MAIN_RESTORE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !window_->isMinimized() && window_->isVisible(); }));
  menu->actions()[3]->trigger();  // 退出
  ASSERT_TRUE(WaitFor([&] { return quits_ == 1; }));
}

TEST_F(MainWindowTest, PictureOfEveryStatus) {
  OpenWindow();
  CStatusBarWidget* bar = window_->StatusBar();
  const QRect statusArea(0, 261, 490, 89);
  for (int status = 0; status <= 10; ++status) {
    SCOPED_TRACE(status);
    bar->SetProgressPosition(42);
    window_->Bar().SetStatus(status);
    QApplication::processEvents();
    const QImage picture = window_->Picture();
    SavePicture(picture, std::string("window-") + (status < 10 ? "0" : "") +
                             std::to_string(status) + "-" + DownloadStatusName(status));
    ASSERT_EQ(picture.size(), QSize(490, 350));
    // The key colour is never visible; the rounded corners are cut.
    EXPECT_EQ(CountPixels(picture, picture.rect(), IsKeyColour), 0);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(489, 349)), 0);
    // The title strip is where it belongs: dark blue across the top.
    const QRgb title = picture.pixel(200, 9);
    EXPECT_GT(qBlue(title), qRed(title) + 40);
    // Red text only in the error statuses.
    const bool error = status == DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR ||
                       status == DOWNLOAD_STATUS_INSTALL_ERROR ||
                       status == DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT ||
                       status == DOWNLOAD_STATUS_DOWNLOAD_ERROR;
    EXPECT_EQ(CountPixels(picture, statusArea, IsRed) > 5, error);
    // The browse button's folder only in READY, the bar's fill where the
    // progress shows.
    const QRgb folder = picture.pixel(227 + 15, 261 + 8 + 11);
    EXPECT_EQ(qRed(folder) > 200 && qGreen(folder) > 150 && qBlue(folder) < 120,
              status == DOWNLOAD_STATUS_READY);
    const bool progress = bar->findChild<QProgressBar*>()->isVisible();
    if (progress) {
      const QRgb fill = picture.pixel(30, 261 + 16);
      EXPECT_GT(qBlue(fill), qRed(fill) + 40);
    }
  }
  // A failure's cause gets the line below the status, in red, and the tip.
  window_->Bar().SetStatus(DOWNLOAD_STATUS_INSTALL_ERROR);
  const QRect causeLine(17, 261 + 68, 330, 16);
  QApplication::processEvents();
  EXPECT_EQ(CountPixels(window_->Picture(), causeLine, IsRed), 0);
  window_->Bar().SetCause("安装包已损坏 (哈希值不符)");
  QApplication::processEvents();
  const QImage withCause = window_->Picture();
  SavePicture(withCause, "window-07-DOWNLOAD_STATUS_INSTALL_ERROR-cause");
  EXPECT_GT(CountPixels(withCause, causeLine, IsRed), 5);
  EXPECT_EQ(bar->toolTip(), QStringLiteral("安装包已损坏 (哈希值不符)"));

  // An update on offer over the installed game: a line of its own (not red)
  // and the tip, so that the start button's update is no surprise.
  auto isText = [](QRgb c) { return qBlue(c) > qRed(c) + 60; };  // the bar's light blue text
  StatusDisplay installed{DOWNLOAD_STATUS_INSTALLED, "游戏已安装", "", "", "", ""};
  bar->Invalidate(installed);
  QApplication::processEvents();
  EXPECT_EQ(CountPixels(window_->Picture(), causeLine, isText), 0);
  installed.noteText = "有新版本 2.0.0 (已安装 1.0.0), 点击按钮更新";
  bar->Invalidate(installed);
  QApplication::processEvents();
  const QImage withNote = window_->Picture();
  SavePicture(withNote, "window-08-DOWNLOAD_STATUS_INSTALLED-update");
  EXPECT_GT(CountPixels(withNote, causeLine, isText), 5);
  EXPECT_EQ(CountPixels(withNote, causeLine, IsRed), 0);
  EXPECT_EQ(bar->toolTip(), QString::fromStdString(installed.noteText));
}

}  // namespace
