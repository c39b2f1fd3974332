/*
 * Exercises CGameListFetch, which downloads the game list through the P2SP engine into the data
 * folder, reads it for one game id and applies it to the record, the facade and the reporter.
 * Start begins an engine task; Poll, called on the window's timer, moves the state from kIdle
 * through kRunning to kLoaded or kFailed, and that final state stays after the task is gone. The
 * tests run against a local HTTP origin that can inject faults, with shortened engine timeouts and
 * a machine root of their own. FailureCause gives the reason shown for each kind of failure.
 */
#include "workflow/GameListFetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "BuildSettings.h"
#include "engine/P2SP.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/store/LogCapture.h"
#include "tests/support/HttpTestOrigin.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::LogCapture;
using testsupport::TempDir;

// Builds a list for game 4000 with the given name; the GameSize of 5000000000 is beyond 32 bits,
// so the check on info_.GameSize shows it is kept whole. The setting goes after the GameList
// element.
std::string List(const std::string& name, const std::string& setting = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Games><GameList><GameID>4000</GameID>"
         "<GameName>" + name + "</GameName><GameFileName>auro.zip</GameFileName>"
         "<DownUrl>http://127.0.0.1/auro.zip</DownUrl><GameSize>5000000000</GameSize></GameList>" +
         setting + "</Games>";
}

class GameListFetchTest : public ::testing::Test {
 protected:
  // fetch_ takes info_, facade_ and reporter_ by constructor argument and is declared after them,
  // so they are built first.
  GameListFetchTest()
      : machine_("AURO_MACHINE_ROOT", root_ / "machine"),
        origin_(List("remote")),
        facade_(db_, info_),
        reporter_(std::string()),
        fetch_(info_, facade_, reporter_) {}

  // Short connect and receive timeouts and a 50 ms retry pause keep failing downloads such as the
  // 404 quick; TearDown clears the tuning by passing nullptr.
  void SetUp() override {
    P2SP_ENGINE_TUNING tuning;
    tuning.connectTimeoutMs = 2000;
    tuning.receiveTimeoutMs = 2000;
    tuning.retryPauseMs = 50;
    P2SP_SetEngineTuning(&tuning);
    facade_.SetLogFolder(root_ / "data");
    ASSERT_TRUE(facade_.InitEngine());
  }
  void TearDown() override { P2SP_SetEngineTuning(nullptr); }

  // urlOverride points the fetch at the local origin under the list's usual path; executableDir is
  // where test mode looks for GameListTest.xml.
  CGameListFetch::Options Options() const {
    CGameListFetch::Options o;
    o.dataFolder = root_ / "data/AuroDownloader";
    o.urlOverride = origin_.Url("/Qz/gameplus/Varnel.xml");
    o.gameId = 4000;
    o.executableDir = root_ / "exe";
    return o;
  }

  // Polls every 100 ms, as the window's timer does; bounded at two minutes.
  GameListFetchState PollUntilDone() {
    // 1200 polls of 100 ms make the two-minute bound; if the fetch still runs then, its current
    // state is returned.
    for (int i = 0; i < 1200; ++i) {
      const GameListFetchState state = fetch_.Poll();
      if (state != GameListFetchState::kRunning) return state;
      std::this_thread::sleep_for(std::chrono::milliseconds(CGameListFetch::kPollIntervalMs));
    }
    return fetch_.State();
  }

  TempDir root_;
  testsupport::ScopedEnv machine_;
  testsupport::HttpTestOrigin origin_;
  CDownloadDb db_;
  GameInfo info_;
  CP2SPFacade facade_;
  CStatReporter reporter_;
  CGameListFetch fetch_;
};

// Trailing slashes of the build host are dropped before the path is added, so the result never
// holds a doubled slash.
TEST(GameListFetchAddress, DefaultIsTheBuildHostWithTheListPath) {
  std::string host = build_settings::kGameListHost;
  while (!host.empty() && host.back() == '/') host.pop_back();
  EXPECT_EQ(CGameListFetch::DefaultUrl(), host + "/Qz/gameplus/Varnel.xml");
}

TEST_F(GameListFetchTest, DownloadsReadsAndAppliesTheList) {
  origin_.SetBody(List("远程", "<DownloaderSetting><UseP2P>1</UseP2P><StatisticsIP>10.0.0.9"
                               "</StatisticsIP><StatisticsPort>3001</StatisticsPort></DownloaderSetting>"));
  LogCapture log;
  // Before any Start, Poll reports kIdle.
  EXPECT_EQ(fetch_.Poll(), GameListFetchState::kIdle);
  ASSERT_TRUE(fetch_.Start(Options()));
  EXPECT_TRUE(log.Contains("Start download xml file. nTaskId[" + std::to_string(fetch_.TaskId()) + "]"));
  EXPECT_EQ(fetch_.Target(), root_ / "data/AuroDownloader/GameList.xml");
  // Outside test mode the list is read from the same file it was downloaded to.
  EXPECT_EQ(fetch_.LocalPath(), fetch_.Target());

  ASSERT_EQ(PollUntilDone(), GameListFetchState::kLoaded);
  EXPECT_TRUE(fetch_.GameListReady());
  // FinishStatus is 1 here and 2 after the 404 in FailedDownloadAndUnreadableListFail.
  EXPECT_EQ(fetch_.FinishStatus(), 1);
  EXPECT_TRUE(log.Contains("Download xml file succeed."));
  EXPECT_EQ(info_.GameID, 4000);
  EXPECT_EQ(info_.GameName, "远程");
  EXPECT_EQ(info_.GameSize, 5000000000LL);
  EXPECT_TRUE(facade_.UseP2P());
  EXPECT_EQ(reporter_.ServerAddress(), "10.0.0.9");
  EXPECT_EQ(reporter_.ServerPort(), 3001);
  const auto requests = origin_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().path, "/Qz/gameplus/Varnel.xml");
  // The final outcome stays; the task is gone.
  EXPECT_EQ(fetch_.Poll(), GameListFetchState::kLoaded);
  // capacity must hold the struct's size before the query; a 0 return shows the engine no longer
  // knows the finished task.
  P2SP_TASK_INFO task{};
  task.capacity = sizeof task;
  EXPECT_EQ(P2SP_QueryTaskInfo(fetch_.TaskId(), &task), 0);
}

TEST_F(GameListFetchTest, TestModeReadsTheListNextToTheExecutable) {
  std::filesystem::create_directories(root_ / "exe");
  testsupport::WriteFile(root_ / "exe/GameListTest.xml", List("local"));
  CGameListFetch::Options options = Options();
  options.testMode = true;
  // Test mode still downloads into the data folder, but the list it reads and applies is the one
  // beside the executable.
  ASSERT_TRUE(fetch_.Start(options));
  EXPECT_EQ(fetch_.LocalPath(), root_ / "exe/GameListTest.xml");
  ASSERT_EQ(PollUntilDone(), GameListFetchState::kLoaded);
  EXPECT_EQ(info_.GameName, "local");
  // The list was still downloaded into the data folder.
  EXPECT_EQ(testsupport::ReadFile(fetch_.Target()), List("remote"));
}

TEST_F(GameListFetchTest, FailedDownloadAndUnreadableListFail) {
  {
    LogCapture log;
    // The origin answers 404, which FailureCause reports with the HTTP status.
    origin_.AddFault({.kind = testsupport::OriginFault::kStatus, .status = 404});
    ASSERT_TRUE(fetch_.Start(Options()));
    EXPECT_EQ(PollUntilDone(), GameListFetchState::kFailed);
    EXPECT_FALSE(fetch_.GameListReady());
    EXPECT_EQ(fetch_.FinishStatus(), 2);
    EXPECT_TRUE(log.Contains("Download xml file [FAILED], nFinishStatus[2]")) << log.Text();
    EXPECT_FALSE(log.Contains("Download xml file succeed."));
    EXPECT_EQ(fetch_.FailureCause(), "服务器回答 HTTP 404");
  }
  {
    LogCapture log;
    origin_.ClearFaults();
    // The same fetch_ is started again after a failure; this time the download succeeds and
    // reading the file fails instead.
    origin_.SetBody("<Games><GameList>");  // not well-formed
    ASSERT_TRUE(fetch_.Start(Options()));
    EXPECT_EQ(PollUntilDone(), GameListFetchState::kFailed);
    EXPECT_FALSE(fetch_.GameListReady());
    EXPECT_TRUE(log.Contains("Download xml file succeed."));
    EXPECT_TRUE(log.Contains("Load xml file[" + fetch_.LocalPath() + "] [FAILED] ERROR ID["));
    EXPECT_EQ(fetch_.FailureCause(), "游戏列表不是可读的 XML 文档");
  }
}

TEST_F(GameListFetchTest, ListWithoutTheGameFailsWithItsCause) {
  // A list that holds only game 3000 fails and leaves info_ untouched, so GameID stays 0.
  origin_.SetBody("<Games><GameList><GameID>3000</GameID></GameList></Games>");
  LogCapture log;
  ASSERT_TRUE(fetch_.Start(Options()));
  ASSERT_EQ(PollUntilDone(), GameListFetchState::kFailed);
  EXPECT_EQ(info_.GameID, 0);
  EXPECT_EQ(fetch_.FailureCause(), "游戏列表中没有游戏 4000");
  EXPECT_TRUE(log.Contains("Game list holds no game[4000]."));
}

TEST_F(GameListFetchTest, NoEngineTaskFailsAtTheFirstPoll) {
  // With the engine stopped Start returns false with task id 0, yet the failure is only reported
  // by the first Poll.
  P2SP_Uninit();
  LogCapture log;
  EXPECT_FALSE(fetch_.Start(Options()));
  EXPECT_TRUE(log.Contains("Start download xml file. nTaskId[0]"));
  EXPECT_EQ(fetch_.Poll(), GameListFetchState::kFailed);
  EXPECT_TRUE(log.Contains("Download xml file [FAILED], nFinishStatus[0]"));
  EXPECT_EQ(fetch_.FailureCause(), "下载引擎没有运行");
}

}  // namespace
