// The status bar's one-second tick over a table of engine reports: what the
// bar shows, which status it moves to and the log line of every report.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/install/InstallTestSupport.h"
#include "tests/workflow/BarFixture.h"
#include "tests/workflow/ScriptedDownload.h"
#include "workflow/StatusWnd.h"

namespace {

// Fills only the fields the tick reads. Everything else is zeroed by value initialisation, and the
// end code defaults to running.
P2SP_TASK_INFO Report(uint64_t fileSize, uint64_t downloaded, uint32_t speed, uint8_t state,
                      uint8_t end = P2SP_END_RUNNING) {
  P2SP_TASK_INFO info{};
  info.fileSize = fileSize;
  info.downloaded = downloaded;
  info.averageSpeed = speed;
  info.stateCode = state;
  info.endCode = end;
  return info;
}

class ProgressTick : public workflowtest::BarFixture {
 protected:
  ProgressTick() {
    std::filesystem::create_directories(dir_ / "machine/GameDownload");
  }

  // A bar on the scripted download, in `status`.
  std::unique_ptr<CStatusWnd> ScriptedBar(int status) {
    auto bar = std::make_unique<CStatusWnd>(
        StatusWndDeps{view_, queue_, download_, db_, stats_, game_, edition_, view_, view_});
    bar->SetDownloadDir(dir_ / "machine/GameDownload");
    bar->SetStatus(status);
    return bar;
  }

  workflowtest::ScriptedDownload download_;
};

TEST_F(ProgressTick, TableOfReports) {
  // Row two: 1 MiB left at 1024 B/s is 1024 s, or 17:04. Row three: 3686400 bytes is 3.52 MiB of
  // 7.03 MiB, and half a file at 1 KiB/s leaves one hour.
  constexpr uint64_t MiB = 1 << 20;
  const uint64_t hourAt1KiB = 3600ull * 1024;
  struct Row {
    const char* what;
    std::vector<P2SP_TASK_INFO> reports;
    int expectStatus;
    int expectPercent;
    int expectPosition;
    const char* expectProgress;  // the second text line
    const char* expectSize;
    const char* expectTray;      // nullptr: not touched by the tick
    const char* expectSpeed;     // in the log line
  } rows[] = {
      {"running, no speed: no remaining time",
       {Report(3, 1, 0, P2SP_STATE_ACTIVE)},
       DOWNLOAD_STATUS_DOWNLOADING, 33, 33, "速度: 0KiB/s, 进度: 33%", "0.00MiB/0.00MiB",
       "正在下载... 0KiB/s 进度：33%", "0KiB/s"},
      {"running: minutes and seconds left",
       {Report(2 * MiB, MiB, 1024, P2SP_STATE_ACTIVE)},
       DOWNLOAD_STATUS_DOWNLOADING, 50, 50, "速度: 1.00KiB/s, 进度: 50%, 剩余时间: 17:04",
       "1.00MiB/2.00MiB", "正在下载... 1.00KiB/s 进度：50%", "1.00KiB/s"},
      {"running: an hour left shows hours",
       {Report(2 * hourAt1KiB, hourAt1KiB, 1024, P2SP_STATE_ACTIVE)},
       DOWNLOAD_STATUS_DOWNLOADING, 50, 50, "速度: 1.00KiB/s, 进度: 50%, 剩余时间: 1:00:00",
       "3.52MiB/7.03MiB", "正在下载... 1.00KiB/s 进度：50%", "1.00KiB/s"},
      {"a report without sizes keeps the earlier percent and size",
       {Report(4, 1, 0, P2SP_STATE_ACTIVE), Report(0, 0, 0, P2SP_STATE_ACTIVE)},
       DOWNLOAD_STATUS_DOWNLOADING, 25, 25, "速度: 0KiB/s, 进度: 25%", "0.00MiB/0.00MiB",
       "正在下载... 0KiB/s 进度：25%", "0KiB/s"},
      {"paused",
       {Report(4, 3, 0, P2SP_STATE_PAUSED)},
       DOWNLOAD_STATUS_PAUSE, 75, 75, "速度: 0 KiB/s, 进度: 75%", "0.00MiB/0.00MiB",
       "暂停 0 KiB/s 进度：75%", ""},
      {"stopped",
       {Report(4, 2, 0, P2SP_STATE_STOPPED)},
       DOWNLOAD_STATUS_PAUSE, 50, 50, "速度: 0 KiB/s, 进度: 50%", "0.00MiB/0.00MiB",
       "暂停 0 KiB/s 进度：50%", ""},
      {"created: nothing to show",
       {Report(4, 1, 0, P2SP_STATE_CREATED)},
       DOWNLOAD_STATUS_DOWNLOADING, 25, 0, "", "0.00MiB/0.00MiB", nullptr, ""},
      {"completed",
       {Report(2 * MiB, 2 * MiB, 0, P2SP_STATE_ACTIVE, P2SP_END_SUCCESS)},
       DOWNLOAD_STATUS_DOWNLOADED, 100, 100, "下载进度: 100%", "2.00MiB/2.00MiB",
       "下载成功！  进度：100%", ""},
      {"timed out",
       {Report(4, 1, 0, P2SP_STATE_ACTIVE, P2SP_END_TIMEOUT)},
       DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT, 25, 25, "速度: 0 KiB/s, 进度: 25%", "0.00MiB/0.00MiB",
       "下载超时！ 0 KiB/s 进度：25%", ""},
      {"failed",
       {Report(4, 1, 0, P2SP_STATE_ACTIVE, P2SP_END_FAILED)},
       DOWNLOAD_STATUS_DOWNLOAD_ERROR, 25, 25, "速度: 0 KiB/s, 进度: 25%", "0.00MiB/0.00MiB",
       "下载失败！ 0 KiB/s 进度：25%", ""},
      {"an unknown end code is a failure",
       {Report(4, 1, 0, P2SP_STATE_ACTIVE, 7)},
       DOWNLOAD_STATUS_DOWNLOAD_ERROR, 25, 25, "速度: 0 KiB/s, 进度: 25%", "0.00MiB/0.00MiB",
       "下载失败！ 0 KiB/s 进度：25%", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row starts from a fresh view and a fresh bar in the downloading status.
    view_ = workflowtest::RecordingView();
    std::unique_ptr<CStatusWnd> bar = ScriptedBar(DOWNLOAD_STATUS_DOWNLOADING);
    // The sentinel tells a tick that never wrote the tray tip apart from one that wrote an empty
    // tip.
    view_.trayTip = "<untouched>";
    // Cleared so that the created row's empty progress text is really left unwritten.
    view_.display.progressText.clear();
    installtest::LogCapture log;
    download_.reports.assign(r.reports.begin(), r.reports.end());
    // ScriptedDownload hands out one report per poll, so there is one tick per report.
    for (size_t i = 0; i < r.reports.size(); ++i) bar->UpdateProgress();
    // The completed row starts an installation; waiting for it keeps that work from running into
    // the next row.
    bar->WaitForInstall();

    EXPECT_EQ(bar->Status(), r.expectStatus);
    EXPECT_EQ(bar->Percent(), r.expectPercent);
    EXPECT_EQ(view_.position, r.expectPosition);
    EXPECT_EQ(view_.display.progressText, r.expectProgress);
    EXPECT_EQ(view_.display.sizeText, r.expectSize);
    EXPECT_EQ(view_.trayTip, r.expectTray ? r.expectTray : "<untouched>");
    const P2SP_TASK_INFO& last = r.reports.back();
    // The log line uses the last report's lengths but the percent the bar shows. For the row
    // without sizes, that means 25% with lengths of 0.
    EXPECT_TRUE(log.Has("Download GameId[4000], Speed[" + std::string(r.expectSpeed) + "], Progress[" +
                        std::to_string(r.expectPercent) + "%], DownLen[" +
                        std::to_string(last.downloaded) + "], TotalLen[" +
                        std::to_string(last.fileSize) + "]"))
        << log.Text();
  }
}

// A successful end in one tick must start the installation at once. The package is absent, so the
// installation fails but still posts its done message.
TEST_F(ProgressTick, CompletedReportStartsTheInstallationInTheSameTick) {
  std::unique_ptr<CStatusWnd> bar = ScriptedBar(DOWNLOAD_STATUS_DOWNLOADING);
  download_.reports.push_back(Report(10, 10, 0, P2SP_STATE_ACTIVE, P2SP_END_SUCCESS));
  bar->UpdateProgress();
  bar->WaitForInstall();
  // The package is not there: the installation reports its failure.
  bool done = false;
  // PumpOnce(0) drains whatever is queued without waiting.
  while (auto message = queue_.PumpOnce(0)) {
    if (message->id == WM_STATUS_INSTALL_DONE) done = true;
  }
  EXPECT_TRUE(done);
}

// With no reports, the poll returns false (no task), so the tick changes no status or text and
// writes no log line.
TEST_F(ProgressTick, NoTaskChangesNothing) {
  std::unique_ptr<CStatusWnd> bar = ScriptedBar(DOWNLOAD_STATUS_READY);
  const StatusDisplay before = view_.display;
  installtest::LogCapture log;
  bar->UpdateProgress();
  EXPECT_EQ(bar->Status(), DOWNLOAD_STATUS_READY);
  EXPECT_EQ(view_.display.progressText, before.progressText);
  EXPECT_FALSE(log.Has("Download GameId["));
}

}  // namespace
