/*
 * Tests CP2SPFacade on top of FacadeTest's database, game record, real engine and local origin. It
 * covers the static helpers for progress, temporary name and time text, and checks that limits
 * stored in KB/s reach the engine as bytes per second. It then follows the game's database row
 * through fresh and resumed starts, polling to the end, stopping, failure and starts that are
 * refused. Several tests rely on the poll that sees a task end also deleting it, so that the next
 * poll returns false.
 */
#include "engine/facade/P2SPFacade.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "engine/EngineSettings.h"
#include "tests/facade/FacadeFixture.h"
#include "tests/store/LogCapture.h"

namespace {

using testsupport::FacadeTest;
using testsupport::LogCapture;

// Matches times in the form of four-digit year, month, day, hour, minute and second, such as those
// NowText returns and the dates the database stores.
const std::regex kDate(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");

TEST(P2SPFacadeProgress, IsCutTowardZero) {
  struct Case {
    uint64_t downloaded, size;
    int percent;
  };
  const uint64_t mb = 1000 * 1000;
  // Percentages are cut, not rounded: 999900000 of 1000000000 is 99.99 and gives 99. A size of 0
  // gives 0, and the last case uses sizes above 2^32.
  const Case cases[] = {{250 * mb, 1000 * mb, 25},       {999900000, 1000 * mb, 99},
                        {1000 * mb, 1000 * mb, 100},     {0, 1000 * mb, 0},
                        {5, 0, 0},                       {4999999999ULL, 5000000000ULL, 99}};
  for (const Case& c : cases) {
    EXPECT_EQ(CP2SPFacade::ProgressPercent(c.downloaded, c.size), c.percent)
        << c.downloaded << "/" << c.size;
  }
  EXPECT_EQ(CP2SPFacade::MakeTempFileName("/g/auro.zip"), "/g/auro.zip.p2p");
  EXPECT_TRUE(std::regex_match(CP2SPFacade::NowText(), kDate));
}

TEST_F(FacadeTest, InitEngineTakesTheStoredLimitsInForce) {
  struct Case {
    int useDown, down, useUp, up;
    uint32_t engineDown, engineUp;
  };
  // Limits are stored in KB/s; an enabled limit reaches the engine multiplied by 1024 (200 becomes
  // 204800), and a disabled one reaches it as 0.
  const Case cases[] = {{1, 200, 1, 50, 200 * 1024, 50 * 1024},
                        {0, 200, 1, 50, 0, 50 * 1024},
                        {1, 200, 0, 50, 200 * 1024, 0}};
  for (const Case& c : cases) {
    // The trace value 11, 1 or 10 tells the failing case apart by its two use flags.
    SCOPED_TRACE(c.useDown * 10 + c.useUp);
    db_.UpdateUseDownLimit(c.useDown);
    db_.UpdateDownLimit(c.down);
    db_.UpdateUseUploadLimit(c.useUp);
    db_.UpdateUploadLimit(c.up);
    // A new facade for each case, so it takes the values just written to the database.
    CP2SPFacade facade(db_, game_);
    facade.SetLogFolder(root_ / "data");
    ASSERT_TRUE(facade.InitEngine());
    const P2SP_CONFIG_INFO config = engine::CurrentConfig();
    EXPECT_EQ(config.useP2P, 0u);
    EXPECT_EQ(config.downloadLimit, c.engineDown);
    EXPECT_EQ(config.uploadLimit, c.engineUp);
  }  // each facade shuts the engine down
  // After the last facade is gone, the engine is not running, so creating a task returns id 0.
  EXPECT_EQ(P2SP_CreateTask(0, origin_.Url().c_str(), Target().c_str()), 0u);
}

TEST_F(FacadeTest, LimitsAndFlagReachTheEngineInBytesPerSecond) {
  LogCapture log;
  // The log folder is the folder passed to SetLogFolder plus "/log/", and it already exists.
  EXPECT_EQ(facade_->LogFolder(), root_ / "data" + "/log/");
  EXPECT_TRUE(std::filesystem::is_directory(facade_->LogFolder()));
  ASSERT_TRUE(facade_->InitEngine());
  EXPECT_TRUE(facade_->SetSpeedLimit(200, 50));
  EXPECT_TRUE(log.Contains("Set config info. down[204800], upload[51200]"));
  P2SP_CONFIG_INFO config = engine::CurrentConfig();
  EXPECT_EQ(config.downloadLimit, 204800u);
  EXPECT_EQ(config.uploadLimit, 51200u);
  EXPECT_EQ(config.useP2P, 0u);

  // Turning P2P on leaves the limits set before unchanged.
  facade_->SetUseP2P(true);
  config = engine::CurrentConfig();
  EXPECT_EQ(config.useP2P, 1u);
  EXPECT_EQ(config.downloadLimit, 204800u);
  EXPECT_TRUE(facade_->UseP2P());

  // The engine logs what it got, into the facade's log folder.
  std::string engineLog;
  for (const auto& entry : std::filesystem::directory_iterator(facade_->LogFolder())) {
    engineLog += testsupport::ReadFile(entry.path().string());
  }
  EXPECT_NE(engineLog.find("SetConfigInfo 1 204800, 51200"), std::string::npos) << engineLog;
}

TEST_F(FacadeTest, FreshDownloadRunsToCompletionAndTheSecondPollFindsNoTask) {
  ASSERT_TRUE(facade_->InitEngine());
  EXPECT_FALSE(facade_->Started());
  // The folder is given with a trailing slash here, yet the stored temporary name must still equal
  // Target() + ".p2p", with no doubled slash.
  ASSERT_TRUE(facade_->StartGameDownload(Folder() + "/", kGameId, false));
  EXPECT_TRUE(facade_->Started());
  EXPECT_EQ(facade_->GameId(), kGameId);

  std::string tempName;
  ASSERT_TRUE(db_.GetDownFileName(kGameId, tempName));
  EXPECT_EQ(tempName, Target() + ".p2p");
  EXPECT_TRUE(std::regex_match(db_.GetDownStartDate(kGameId), kDate));

  P2SP_TASK_INFO info{};
  ASSERT_TRUE(PollUntilEnded(info));
  EXPECT_EQ(info.endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(db_.GetDownProgress(kGameId), 100);
  EXPECT_EQ(db_.GetDownLen(kGameId), static_cast<int64_t>(body_.size()));
  EXPECT_TRUE(std::regex_match(db_.GetDownEndDate(kGameId), kDate));
  // The used-time count goes up once per start, not once per poll; the extra poll below leaves it
  // at 1.
  EXPECT_EQ(db_.GetDownUsedTime(kGameId), 1);
  EXPECT_EQ(testsupport::ReadFile(Target()), body_);

  EXPECT_FALSE(facade_->PollGameDownload(info));  // the first poll deleted the task
  EXPECT_EQ(db_.GetDownUsedTime(kGameId), 1);
}

TEST_F(FacadeTest, FreshStartClearsTheStoredProgressAndResumeKeepsIt) {
  ASSERT_TRUE(facade_->InitEngine());
  // The same row is seeded again before each pass, so each mode starts from identical stored
  // values.
  for (bool resume : {true, false}) {
    SCOPED_TRACE(resume ? "resume" : "fresh");
    ASSERT_TRUE(db_.UpdateGameInfo(game_));
    db_.UpdateDownloadingInfo(kGameId, 40, 1234);
    db_.UpdateDownUsedTime(kGameId, 3);
    db_.UpdateDownUsedSecond(kGameId, 100);
    db_.UpdateDownStartDate(kGameId, "2014-10-15 09:30:01");
    db_.UpdateDownEndDate(kGameId, "2014-10-15 10:30:01");
    origin_.SetRate(64 * 1024);  // keeps the task running while the row is checked

    // A resumed start leaves all six columns as they were; a fresh start zeroes the counts, writes
    // a new start date and clears the end date.
    ASSERT_TRUE(facade_->StartGameDownload(Folder(), kGameId, resume));
    if (resume) {
      EXPECT_EQ(db_.GetDownProgress(kGameId), 40);
      EXPECT_EQ(db_.GetDownLen(kGameId), 1234);
      EXPECT_EQ(db_.GetDownUsedTime(kGameId), 3);
      EXPECT_EQ(db_.GetDownUsedSecond(kGameId), 100);
      EXPECT_EQ(db_.GetDownStartDate(kGameId), "2014-10-15 09:30:01");
      EXPECT_EQ(db_.GetDownEndDate(kGameId), "2014-10-15 10:30:01");
    } else {
      EXPECT_EQ(db_.GetDownProgress(kGameId), 0);
      EXPECT_EQ(db_.GetDownLen(kGameId), 0);
      EXPECT_EQ(db_.GetDownUsedTime(kGameId), 0);
      EXPECT_EQ(db_.GetDownUsedSecond(kGameId), 0);
      EXPECT_NE(db_.GetDownStartDate(kGameId), "2014-10-15 09:30:01");
      EXPECT_EQ(db_.GetDownEndDate(kGameId), "");
    }
    // Stopping lets the next pass start the same game again.
    EXPECT_TRUE(facade_->StopGameDownload());
  }
}

TEST_F(FacadeTest, StopWritesProgressAndAResumeFinishesTheFile) {
  ASSERT_TRUE(facade_->InitEngine());
  // At 256 KB/s the 3 MB package takes about 12 s, so the stop below lands part way through.
  origin_.SetRate(256 * 1024);
  ASSERT_TRUE(facade_->StartGameDownload(Folder(), kGameId, false));

  LogCapture log;
  P2SP_TASK_INFO info{};
  ASSERT_TRUE(PollUntilSomeBytes(info));
  // A second start while the task runs is refused.
  EXPECT_FALSE(facade_->StartGameDownload(Folder(), kGameId, false));
  EXPECT_TRUE(log.Contains("Game[4000] is downloading now!"));

  ASSERT_TRUE(facade_->StopGameDownload());
  const int64_t len = db_.GetDownLen(kGameId);
  EXPECT_GT(len, 0);
  EXPECT_LT(len, static_cast<int64_t>(body_.size()));
  // The stored progress is computed from the stored length, as ProgressPercent would compute it.
  EXPECT_EQ(db_.GetDownProgress(kGameId),
            CP2SPFacade::ProgressPercent(static_cast<uint64_t>(len), body_.size()));
  EXPECT_EQ(db_.GetDownUsedTime(kGameId), 1);
  EXPECT_EQ(db_.GetDownEndDate(kGameId), "");
  EXPECT_FALSE(facade_->PollGameDownload(info));  // the task is gone
  // The temporary file stays on disk so the resumed start can continue from it.
  EXPECT_TRUE(std::filesystem::exists(Target() + ".p2p"));

  origin_.SetRate(0);
  ASSERT_TRUE(facade_->StartGameDownload(Folder(), kGameId, true));
  ASSERT_TRUE(PollUntilEnded(info));
  EXPECT_EQ(info.endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(db_.GetDownProgress(kGameId), 100);
  // The resumed start counts as a second use.
  EXPECT_EQ(db_.GetDownUsedTime(kGameId), 2);
  EXPECT_EQ(testsupport::ReadFile(Target()), body_);
}

// A package small enough to be complete before the first tick polls it.
class FastFacadeTest : public FacadeTest {
 protected:
  // A 20000-byte package.
  FastFacadeTest() : FacadeTest(20000) {}
};

TEST_F(FastFacadeTest, DownloadEndedBeforeTheFirstTickStoresItsLengthAndTime) {
  ASSERT_TRUE(facade_->InitEngine());
  ASSERT_TRUE(facade_->StartGameDownload(Folder(), kGameId, false));
  // No poll until the file is complete (bounded wait).
  for (int i = 0; i < 1200 && testsupport::ReadFile(Target()).size() != body_.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(testsupport::ReadFile(Target()), body_);
  P2SP_TASK_INFO info{};
  ASSERT_TRUE(PollUntilEnded(info));
  EXPECT_EQ(info.endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(db_.GetDownProgress(kGameId), 100);
  EXPECT_EQ(db_.GetDownLen(kGameId), static_cast<int64_t>(body_.size()));
  EXPECT_GE(db_.GetDownUsedSecond(kGameId), 1);  // a part of a second counts
  EXPECT_EQ(db_.GetDownUsedTime(kGameId), 1);
}

TEST_F(FacadeTest, FailedDownloadStoresProgressAndDeletesTheTask) {
  P2SP_ENGINE_TUNING tuning;
  tuning.connectTimeoutMs = 2000;
  tuning.receiveTimeoutMs = 2000;
  tuning.retryPauseMs = 50;
  // The shorter timeouts and retry pause are set before InitEngine, and the origin answers every
  // request with 404.
  P2SP_SetEngineTuning(&tuning);
  origin_.AddFault({.kind = testsupport::OriginFault::kStatus, .status = 404});
  ASSERT_TRUE(facade_->InitEngine());
  ASSERT_TRUE(facade_->StartGameDownload(Folder(), kGameId, false));
  P2SP_TASK_INFO info{};
  ASSERT_TRUE(PollUntilEnded(info));
  EXPECT_EQ(info.endCode, P2SP_END_FAILED);
  EXPECT_NE(info.errorCode, P2SP_RESULT_OK);
  // A failed task stores its progress and use count but no end date.
  EXPECT_EQ(db_.GetDownProgress(kGameId), 0);
  EXPECT_EQ(db_.GetDownUsedTime(kGameId), 1);
  EXPECT_EQ(db_.GetDownEndDate(kGameId), "");
  EXPECT_FALSE(facade_->PollGameDownload(info));
  // The cause stays readable after the task is gone.
  EXPECT_EQ(facade_->GameDownloadCause().httpStatus, 404);
  // The cause text gives the status first, then the engine's own description.
  EXPECT_EQ(facade_->GameDownloadCauseText(), "HTTP 404: HTTP status 404");
  P2SP_SetEngineTuning(nullptr);
}

TEST_F(FacadeTest, StartsThatCannotRun) {
  LogCapture log;
  // Nothing was started yet.
  EXPECT_FALSE(facade_->StopGameDownload());
  P2SP_TASK_INFO info{};
  EXPECT_FALSE(facade_->PollGameDownload(info));

  // The engine does not run: no task can be created.
  EXPECT_FALSE(facade_->StartGameDownload(Folder(), kGameId, false));
  EXPECT_TRUE(log.Contains("Create P2SP Task [FAILED], nTaskId[0]"));
  EXPECT_FALSE(facade_->Started());

  ASSERT_TRUE(facade_->InitEngine());
  // Another game id than the record's: nothing happens, not even a row.
  EXPECT_FALSE(facade_->StartGameDownload(Folder(), 3000, false));
  std::string name;
  EXPECT_TRUE(db_.GetDownFileName(kGameId, name));  // the row of the failed start above
  EXPECT_FALSE(db_.GetDownFileName(3000, name));

  // A file name that leads out of the folder is refused.
  for (const char* bad : {"../evil.bin", "/etc/evil.bin", "", ".."}) {
    game_.GameFileName = bad;
    EXPECT_FALSE(facade_->StartGameDownload(Folder(), kGameId, false)) << bad;
    EXPECT_TRUE(log.Contains(std::string("Game file name[") + bad + "] invalid!"));
  }
  EXPECT_FALSE(facade_->Started());
  EXPECT_FALSE(std::filesystem::exists(root_ / "evil.bin"));
}

}  // namespace
