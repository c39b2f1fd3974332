// Applying a game list that was read: the record, the engine's use-P2P flag
// through the facade, and the statistics server of the reporter.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameListReader.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/stats/UdpReceiver.h"
#include "tests/support/TempDir.h"
#include "workflow/GameListFetch.h"

namespace {

using testsupport::TempDir;

// Wraps a body as one GameList element; callers put it under a root, with an optional
// DownloaderSetting beside it.
std::string Entry(const std::string& body) { return "<GameList>" + body + "</GameList>"; }

class GameListApplyTest : public ::testing::Test {
 protected:
  // db_ is declared before facade_, so the facade receives a database that is already constructed;
  // it works on the shared GetGameInfo() record, not on info_.
  GameListApplyTest() : facade_(db_, GetGameInfo()), reporter_(std::string("00-00-00-00-00-01")) {}

  // Writes a document with `body` under its root, reads it for 4000 and
  // applies it.
  bool Load(const std::string& body) {
    // Every call rewrites the same file. An empty result from LoadGameList returns false before
    // anything is applied.
    const std::string path = dir_ / "GameList.xml";
    testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>" + body + "</Root>");
    const std::optional<GameList> list = LoadGameList(path, 4000);
    if (!list) return false;
    ApplyGameList(*list, info_, facade_, reporter_);
    return true;
  }

  TempDir dir_;
  CDownloadDb db_;  // never opened: applying the list does not touch it
  CP2SPFacade facade_;
  CStatReporter reporter_;
  // Filled by ApplyGameList; TheRecordIsReplacedWhole shows that fields the list leaves out are
  // cleared, not kept.
  GameInfo info_;
};

TEST_F(GameListApplyTest, DownloaderSettingSwitchesP2PAndTheStatisticsServer) {
  struct Case {
    const char* name;
    std::string setting;
    bool useP2PBefore;
    bool expectedUseP2P;
    std::string expectedAddress;
    int expectedPort;
  };
  // The default address is taken from a fresh reporter, so these cases follow whatever
  // CStatReporter uses; 2411 is the default port they expect.
  const std::string defaultAddress = CStatReporter(std::string()).ServerAddress();
  // A missing section or missing UseP2P element leaves the flag alone, while an empty UseP2P
  // element turns it off; an empty address, or a port of 0, below 0 or above 65535, keeps the
  // default; only the first DownloaderSetting is read.
  const Case cases[] = {
      {"no section", "", true, true, defaultAddress, 2411},
      {"empty section", "<DownloaderSetting/>", true, true, defaultAddress, 2411},
      {"UseP2P 1", "<DownloaderSetting><UseP2P>1</UseP2P></DownloaderSetting>", false, true,
       defaultAddress, 2411},
      {"empty UseP2P turns it off", "<DownloaderSetting><UseP2P/></DownloaderSetting>", true,
       false, defaultAddress, 2411},
      {"server given",
       "<DownloaderSetting><StatisticsIP>10.0.0.7</StatisticsIP><StatisticsPort>3000</StatisticsPort>"
       "</DownloaderSetting>",
       true, true, "10.0.0.7", 3000},
      {"empty address and port 0 keep the defaults",
       "<DownloaderSetting><StatisticsIP></StatisticsIP><StatisticsPort>0</StatisticsPort>"
       "</DownloaderSetting>",
       true, true, defaultAddress, 2411},
      {"a negative port keeps the default; a second section is not read",
       "<DownloaderSetting><StatisticsPort>-4</StatisticsPort></DownloaderSetting>"
       "<DownloaderSetting><StatisticsPort>1</StatisticsPort></DownloaderSetting>",
       true, true, defaultAddress, 2411},
      {"port above 65535 keeps the default",
       "<DownloaderSetting><StatisticsPort>70000</StatisticsPort></DownloaderSetting>", true, true,
       defaultAddress, 2411},
  };
  // Every case builds its own database, facade and reporter, so the flag and server one case sets
  // cannot reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDownloadDb db;
    CP2SPFacade facade(db, info_);
    // The starting flag is chosen so a change shows: "UseP2P 1" starts false, "empty UseP2P"
    // starts true.
    facade.SetUseP2P(c.useP2PBefore);
    CStatReporter reporter{std::string()};
    const std::string path = dir_ / "GameList.xml";
    testsupport::WriteFile(path, "<Root>" + Entry("<GameID>4000</GameID>") + c.setting + "</Root>");
    const std::optional<GameList> list = LoadGameList(path, 4000);
    ASSERT_TRUE(list.has_value());
    ApplyGameList(*list, info_, facade, reporter);
    EXPECT_EQ(facade.UseP2P(), c.expectedUseP2P);
    EXPECT_EQ(reporter.ServerAddress(), c.expectedAddress);
    EXPECT_EQ(reporter.ServerPort(), c.expectedPort);
  }
}

// The receiver listens on a local port and the list names that port, so a datagram arriving there
// shows ApplyGameList redirected the reporter.
TEST_F(GameListApplyTest, StatisticsGoToTheServerOfTheList) {
  testsupport::UdpReceiver server;
  ASSERT_TRUE(Load(Entry("<GameID>4000</GameID>") +
                   "<DownloaderSetting><StatisticsIP>127.0.0.1</StatisticsIP><StatisticsPort>" +
                   std::to_string(server.port()) + "</StatisticsPort></DownloaderSetting>"));
  reporter_.ReportGameStart(4000);
  const auto got = server.Receive();
  ASSERT_TRUE(got.has_value());
  // The report is matched by a fixed fragment of its fields that holds the game id 4000.
  EXPECT_NE(got->find("f1=[1010],f2=[4000]"), std::string::npos);
}

// Uses the process-wide facade and reporter; nothing in this test sets them back afterwards.
TEST(GameListApplyProcessWide, FeedsTheProcessWideFacadeAndReporter) {
  TempDir dir;
  const std::string path = dir / "GameList.xml";
  testsupport::WriteFile(path, "<Root>" + Entry("<GameID>4000</GameID><GameName>g</GameName>") +
                                   "<DownloaderSetting><UseP2P>1</UseP2P><StatisticsPort>2999"
                                   "</StatisticsPort></DownloaderSetting></Root>");
  const std::optional<GameList> list = LoadGameList(path, 4000);
  ASSERT_TRUE(list.has_value());
  GameInfo info;
  ApplyGameList(*list, info, GetP2SPFacade(), GetStatReporter());
  EXPECT_EQ(info.GameName, "g");
  EXPECT_TRUE(GetP2SPFacade().UseP2P());
  EXPECT_EQ(GetStatReporter().ServerPort(), 2999);
}

TEST_F(GameListApplyTest, TheRecordIsReplacedWhole) {
  info_.GameID = 4000;
  info_.GameName = "old";
  info_.GameSha256 = "00";
  ASSERT_TRUE(Load(Entry("<GameID>4000</GameID><VersionNo>2</VersionNo>")));
  EXPECT_EQ(info_.GameID, 4000);
  // Name and hash set before the load are empty afterwards, because the list entry gives neither.
  EXPECT_EQ(info_.GameName, "");
  EXPECT_EQ(info_.GameSha256, "");
  EXPECT_EQ(info_.VersionNo, "2");
}

}  // namespace
