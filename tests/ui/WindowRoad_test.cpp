// The whole road with the mouse: the window fetches the game list from the
// local demo origin (window-road.sh starts it), the operate button is clicked,
// the package is downloaded and installed, the game starts and the window
// ends by itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/ui/UiFixture.h"
#include "ui/CommImgButton.h"
#include "ui/StatusBarWidget.h"
#include "workflow/DownloadStatus.h"
#include "workflow/MainFlow.h"
#include "workflow/StatusWnd.h"

namespace {

using uitest::WaitFor;

class WindowRoadTest : public uitest::UiFixture {};

TEST_F(WindowRoadTest, OperateDownloadInstallLaunchExit) {
  const char* base = std::getenv("AURO_ROAD_BASE");
  ASSERT_NE(base, nullptr) << "run through window-road.sh";
  facade_.SetLogFolder(dir_ / "data");
  ASSERT_TRUE(facade_.InitEngine());
  window_ = std::make_unique<CVarnelDlg>(
      MainWindowDeps{facade_, db_, stats_, game_, edition_, boxes_, folders_, false});
  ASSERT_TRUE(window_->Create());
  window_->OnQuit([this](int code) {
    ++quits_;
    exitCode_ = code;
  });
  window_->SetGameListUrlOverride(std::string(base) + "/GameList.xml");
  window_->InitDialog();
  window_->show();
  CStatusWnd& bar = window_->Bar();
  ASSERT_TRUE(WaitFor([&] { return bar.Status() == DOWNLOAD_STATUS_READY; }, 30000))
      << "status " << bar.Status();
  SavePicture(window_->Picture(), "road-1-ready");
  CCommImgButton* operate = window_->StatusBar()->OperateButton();
  QTest::mouseClick(operate, Qt::LeftButton, {}, QPoint(operate->width() / 2, operate->height() / 2));
  ASSERT_TRUE(WaitFor([&] { return bar.Status() == DOWNLOAD_STATUS_DOWNLOADING; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return bar.Percent() > 0 || bar.Status() != DOWNLOAD_STATUS_DOWNLOADING; },
                      60000));
  SavePicture(window_->Picture(), "road-2-downloading");
  ASSERT_TRUE(WaitFor([&] { return quits_ > 0; }, 120000)) << "status " << bar.Status();
  EXPECT_EQ(exitCode_, 0);
  EXPECT_TRUE(bar.GameStarted());
  EXPECT_TRUE(boxes_.Texts().empty());
  const std::string started = std::string(std::getenv("AURO_MACHINE_ROOT")) + "/Games/AuroGame/started.log";
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(started); }, 5000)) << started;
}

}  // namespace
