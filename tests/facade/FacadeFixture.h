// A facade on its own database and game record, the real engine and a local
// HTTP origin serving the game package.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/P2SP.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "store/DownloadDb.h"
#include "tests/support/HttpTestOrigin.h"
#include "tests/support/TempDir.h"

namespace testsupport {

inline std::string PackageBody(size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return body;
}

class FacadeTest : public ::testing::Test {
 protected:
  static constexpr int kGameId = 4000;

  explicit FacadeTest(size_t packageSize = 3 * 1024 * 1024 + 123)
      : machine_("AURO_MACHINE_ROOT", root_ / "machine"),
        body_(PackageBody(packageSize)),
        origin_(body_) {}

  void SetUp() override {
    ASSERT_TRUE(db_.OpenDatabase(root_ / "data"));
    game_.GameID = kGameId;
    game_.GameName = "奥罗";
    game_.GameSize = static_cast<int64_t>(body_.size());
    game_.GameFileName = "auro.bin";
    game_.DownUrl = origin_.Url("/auro.bin");
    facade_ = std::make_unique<CP2SPFacade>(db_, game_);
    facade_->SetLogFolder(root_ / "data");
  }

  std::string Folder() const { return root_ / "games"; }
  std::string Target() const { return Folder() + "/auro.bin"; }

  // Polls every 100 ms, as the status bar's tick does, until the task has
  // ended (or no longer exists); bounded at two minutes.
  bool PollUntilEnded(P2SP_TASK_INFO& info) {
    for (int i = 0; i < 1200; ++i) {
      if (!facade_->PollGameDownload(info)) return false;
      if (info.stateCode == P2SP_STATE_ACTIVE && info.endCode != P2SP_END_RUNNING) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Polls until the engine reports some bytes downloaded; bounded.
  bool PollUntilSomeBytes(P2SP_TASK_INFO& info) {
    for (int i = 0; i < 1200; ++i) {
      if (!facade_->PollGameDownload(info)) return false;
      if (info.downloaded > 0 && info.endCode == P2SP_END_RUNNING) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  TempDir root_;
  ScopedEnv machine_;
  std::string body_;
  HttpTestOrigin origin_;
  CDownloadDb db_;
  GameInfo game_;
  std::unique_ptr<CP2SPFacade> facade_;
};

}  // namespace testsupport
