// What every status-bar test stands on: a machine root of its own, a real
// database file, the edition 4000, a game record and a bar on a recording view.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/EditionProfile.h"
#include "app/PlainUiServices.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/support/TempDir.h"
#include "tests/workflow/RecordingView.h"
#include "workflow/StatusWnd.h"

namespace workflowtest {

class BarFixture : public ::testing::Test {
 protected:
  BarFixture()
      : machine_("AURO_MACHINE_ROOT", dir_ / "machine"), facade_(db_, game_), stats_("") {
    std::filesystem::create_directories(dir_ / "machine");
    EXPECT_TRUE(db_.OpenDatabase(dir_.path() + "/"));
    edition_.SetGameId(4000);
    edition_.Select(4000);
    game_.GameID = 4000;
    game_.GameFileName = "Game.zip";
    game_.GameSize = 1000;
    game_.DownUrl = "http://127.0.0.1:9/Game.zip";
    bar_ = std::make_unique<CStatusWnd>(
        StatusWndDeps{view_, queue_, facade_, db_, stats_, game_, edition_, view_, view_});
    bar_->Create();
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

  testsupport::TempDir dir_;
  testsupport::ScopedEnv machine_;
  RecordingView view_;
  app::PlainMessageQueue queue_;
  CDownloadDb db_;
  GameInfo game_;
  EditionProfile edition_;
  CP2SPFacade facade_;
  CStatReporter stats_;
  std::unique_ptr<CStatusWnd> bar_;
};

}  // namespace workflowtest
