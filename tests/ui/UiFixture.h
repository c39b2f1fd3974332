// What every window test stands on: its own machine root, a real database,
// the edition 4000, a game record, recording dialog services and the main
// window (without its web page).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/EditionProfile.h"
#include "app/PlainUiServices.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/support/TempDir.h"
#include "tests/support/UiDoubles.h"
#include "tests/workflow/BarFixture.h"
#include "ui/QtMessageQueue.h"
#include "ui/VarnelDlg.h"
#include "workflow/WindowMessages.h"

namespace uitest {

// Runs the event loop until `done` holds or `ms` have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

// Folder of the window's pictures (under the build tree).
inline std::string PicturesDir() {
  const char* dir = std::getenv("AURO_PICTURES_DIR");
  std::string out = dir ? dir : "ui-pictures";
  std::filesystem::create_directories(out);
  return out;
}

inline bool IsKeyColour(QRgb p) { return qAlpha(p) == 255 && (p & 0xFFFFFF) == 0xFF00FF; }
inline bool IsRed(QRgb p) { return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90; }

// Counts the pixels of `rect` in `image` for which `pred` holds.
inline int CountPixels(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& pred) {
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (pred(img.pixel(x, y))) ++n;
  return n;
}

// The status-bar world of the workflow tests (machine root, database,
// edition, game record, facade) plus the main window.
class UiFixture : public workflowtest::BarFixture {
 protected:
  ~UiFixture() override {
    window_.reset();
    QApplication::processEvents();
  }

  // The window created and initialised, shown offscreen.
  void OpenWindow(bool withWebPage = false) {
    window_ = std::make_unique<CVarnelDlg>(MainWindowDeps{facade_, db_, stats_, game_, edition_,
                                                          boxes_, folders_, withWebPage});
    ASSERT_TRUE(window_->Create());
    window_->OnQuit([this](int code) {
      ++quits_;
      exitCode_ = code;
    });
    window_->InitDialog();
    window_->show();
    QApplication::processEvents();
    // The tests decide when the game list has been read.
    window_->Queue().KillTimer(kTimerGameList);
  }

  void SavePicture(const QImage& image, const std::string& name) {
    const std::string path = PicturesDir() + "/" + name + ".png";
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
  }

  testsupport::RecordingMessageBox boxes_;
  testsupport::PresetFolderChooser folders_;
  std::unique_ptr<CVarnelDlg> window_;
  int quits_ = 0;
  int exitCode_ = -1;
};

}  // namespace uitest
