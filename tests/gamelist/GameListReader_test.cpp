#include "gamelist/GameListReader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/facade/P2SPFacade.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/stats/UdpReceiver.h"
#include "tests/store/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::LogCapture;
using testsupport::TempDir;

std::string Entry(const std::string& body) { return "<GameList>" + body + "</GameList>"; }

class GameListReaderTest : public ::testing::Test {
 protected:
  GameListReaderTest() : facade_(db_, GetGameInfo()), reporter_(std::string("00-00-00-00-00-01")) {}

  // Writes a document with `body` under its root and reads it for 4000.
  bool Load(const std::string& body, const std::string& root = "Root") {
    const std::string path = dir_ / "GameList.xml";
    testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + ">" +
                                     body + "</" + root + ">");
    return LoadGameList(info_, path, 4000, facade_, reporter_);
  }

  TempDir dir_;
  CDownloadDb db_;  // never opened: the reader does not touch it
  CP2SPFacade facade_;
  CStatReporter reporter_;
  GameInfo info_;
};

TEST_F(GameListReaderTest, MinimalListFillsTheRecord) {
  ASSERT_TRUE(Load(Entry("<GameID>4000</GameID><GameName>奥罗</GameName><GameSize>123456</GameSize>"
                         "<GameFileName>auro.zip</GameFileName><DownUrl>http://h/auro.zip</DownUrl>") +
                   "<DownloaderSetting><UseP2P>0</UseP2P></DownloaderSetting>"));
  EXPECT_EQ(info_.GameID, 4000);
  EXPECT_EQ(info_.GameName, "奥罗");
  EXPECT_EQ(info_.GameSize, 123456);
  EXPECT_EQ(info_.GameFileName, "auro.zip");
  EXPECT_EQ(info_.DownUrl, "http://h/auro.zip");
  EXPECT_EQ(info_.GameSha256, "");
  EXPECT_FALSE(info_.UseP2P);
}

TEST_F(GameListReaderTest, EveryElementIsRead) {
  ASSERT_TRUE(Load(Entry(
      "<GameID>4000</GameID><ChannelID>12</ChannelID><GameSize>5000000000</GameSize>"
      "<GameName>n</GameName><VersionNo>1.2</VersionNo><GameFileName>g.zip</GameFileName>"
      "<DownUrl>http://h/g.zip</DownUrl><RegUrl>SOFTWARE\\Auro</RegUrl><InstallName>auro.exe</InstallName>"
      "<InstallEndName>run.sh</InstallEndName><SilenceInstallPath>bin</SilenceInstallPath>"
      "<ZipRootPath>Auro</ZipRootPath><DesktopLinkName>Auro Game</DesktopLinkName><Icon>a.ico</Icon>"
      "<DisableDownload>1</DisableDownload><OpenDateTime>2014-10-20 10:00</OpenDateTime>"
      "<PackageType>1</PackageType>"
      "<GameSha256>ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789</GameSha256>")));
  EXPECT_EQ(info_.ChannelID, 12);
  EXPECT_EQ(info_.GameSize, 5000000000LL);
  EXPECT_EQ(info_.VersionNo, "1.2");
  EXPECT_EQ(info_.RegUrl, "SOFTWARE\\Auro");
  EXPECT_EQ(info_.InstallName, "auro.exe");
  EXPECT_EQ(info_.InstallEndName, "run.sh");
  EXPECT_EQ(info_.SilenceInstallPath, "bin");
  EXPECT_EQ(info_.ZipRootPath, "Auro");
  EXPECT_EQ(info_.DesktopLinkName, "Auro Game");
  EXPECT_EQ(info_.Icon, "a.ico");
  EXPECT_TRUE(info_.DisableDownload);
  EXPECT_EQ(info_.OpenDateTime, "2014-10-20 10:00");
  EXPECT_EQ(info_.PackageType, 1);
  EXPECT_EQ(info_.GameSha256, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
}

TEST_F(GameListReaderTest, OnlyTheEntryOfTheGameIdCountsWhateverItsPlace) {
  const std::string a = Entry("<GameID>3000</GameID><GameName>A</GameName>");
  const std::string b = Entry("<GameID>4000</GameID><GameName>B</GameName>");
  const std::string c = Entry("<GameID>3005</GameID><GameName>C</GameName>");
  for (const std::string& body : {a + b + c, b + a + c, a + c + b}) {
    ASSERT_TRUE(Load(body));
    EXPECT_EQ(info_.GameID, 4000);
    EXPECT_EQ(info_.GameName, "B");
  }
}

TEST_F(GameListReaderTest, GameIdTextIsReadAsLeadingDecimal) {
  struct Case {
    const char* text;
    int expectedId;
  };
  const Case cases[] = {{"4000", 4000}, {"4000abc", 4000}, {" 4000", 4000}, {"\n\t4000 ", 4000},
                        {"+4000", 4000}, {"abc4000", 0},   {"", 0},         {"40000", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(Load(Entry(std::string("<GameID>") + c.text + "</GameID><GameName>x</GameName>")));
    EXPECT_EQ(info_.GameID, c.expectedId);
    EXPECT_EQ(info_.GameName, c.expectedId ? "x" : "");
  }
}

TEST_F(GameListReaderTest, LaterEntryOverridesElementByElement) {
  ASSERT_TRUE(Load(
      Entry("<GameID>4000</GameID><GameName>first</GameName><VersionNo>1</VersionNo>"
            "<ChannelID>5</ChannelID><GameSize>10</GameSize><PackageType>3</PackageType>"
            "<DisableDownload>1</DisableDownload><Icon>i</Icon>") +
      // Missing GameName keeps "first"; empty number and flag elements give 0;
      // an empty text element keeps the earlier text.
      Entry("<GameID>4000</GameID><VersionNo>2</VersionNo><ChannelID/><GameSize></GameSize>"
            "<PackageType/><DisableDownload/><Icon></Icon>")));
  EXPECT_EQ(info_.GameName, "first");
  EXPECT_EQ(info_.VersionNo, "2");
  EXPECT_EQ(info_.ChannelID, 0);
  EXPECT_EQ(info_.GameSize, 0);
  EXPECT_EQ(info_.PackageType, 0);
  EXPECT_FALSE(info_.DisableDownload);
  EXPECT_EQ(info_.Icon, "i");
}

TEST_F(GameListReaderTest, NumbersKeepTheirLeadingDigits) {
  ASSERT_TRUE(Load(Entry("<GameID>4000</GameID><GameSize> 5000000000 bytes</GameSize>"
                         "<ChannelID>7x</ChannelID><PackageType>-1</PackageType>")));
  EXPECT_EQ(info_.GameSize, 5000000000LL);
  EXPECT_EQ(info_.ChannelID, 7);
  EXPECT_EQ(info_.PackageType, -1);
}

TEST_F(GameListReaderTest, TextThatIsNotUtf8GivesAnEmptyField) {
  ASSERT_TRUE(Load(Entry("<GameID>4000</GameID><GameName>ok</GameName>") +
                   Entry(std::string("<GameID>4000</GameID><GameName>\xC3\x28\xFF</GameName>"
                                     "<VersionNo>v</VersionNo>"))));
  EXPECT_EQ(info_.GameName, "");
  EXPECT_EQ(info_.VersionNo, "v");
}

TEST_F(GameListReaderTest, ReadingResetsTheRecordButKeepsUseP2P) {
  info_.GameID = 4000;
  info_.GameName = "old";
  info_.GameSha256 = "00";
  info_.UseP2P = true;
  ASSERT_TRUE(Load(Entry("<GameID>3000</GameID><GameName>other</GameName>")));
  EXPECT_EQ(info_.GameID, 0);
  EXPECT_EQ(info_.GameName, "");
  EXPECT_EQ(info_.GameSha256, "");
  EXPECT_TRUE(info_.UseP2P);
}

TEST_F(GameListReaderTest, UnreadableFileLeavesTheRecordAlone) {
  info_.GameID = 4000;
  info_.GameName = "kept";
  LogCapture log;
  const std::string missing = dir_ / "missing.xml";
  EXPECT_FALSE(LoadGameList(info_, missing, 4000, facade_, reporter_));
  EXPECT_TRUE(log.Contains("Load xml file[" + missing + "] [FAILED] ERROR ID[3]")) << log.Text();

  const std::string broken = dir_ / "broken.xml";
  testsupport::WriteFile(broken, "<Root><GameList><GameID>4000</GameID></Root>");
  EXPECT_FALSE(LoadGameList(info_, broken, 4000, facade_, reporter_));
  EXPECT_TRUE(log.Contains("Load xml file[" + broken + "] [FAILED] ERROR ID["));
  EXPECT_EQ(info_.GameID, 4000);
  EXPECT_EQ(info_.GameName, "kept");
}

TEST_F(GameListReaderTest, DownloaderSettingSwitchesP2PAndTheStatisticsServer) {
  struct Case {
    const char* name;
    std::string setting;
    bool useP2PBefore;
    bool expectedUseP2P;
    std::string expectedAddress;
    int expectedPort;
  };
  const std::string defaultAddress = CStatReporter(std::string()).ServerAddress();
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDownloadDb db;
    CP2SPFacade facade(db, info_);
    facade.SetUseP2P(c.useP2PBefore);
    info_.UseP2P = c.useP2PBefore;
    CStatReporter reporter{std::string()};
    const std::string path = dir_ / "GameList.xml";
    testsupport::WriteFile(path, "<Root>" + Entry("<GameID>4000</GameID>") + c.setting + "</Root>");
    ASSERT_TRUE(LoadGameList(info_, path, 4000, facade, reporter));
    EXPECT_EQ(facade.UseP2P(), c.expectedUseP2P);
    EXPECT_EQ(info_.UseP2P, c.expectedUseP2P);
    EXPECT_EQ(reporter.ServerAddress(), c.expectedAddress);
    EXPECT_EQ(reporter.ServerPort(), c.expectedPort);
  }
}

TEST_F(GameListReaderTest, StatisticsGoToTheServerOfTheList) {
  testsupport::UdpReceiver server;
  ASSERT_TRUE(Load(Entry("<GameID>4000</GameID>") +
                   "<DownloaderSetting><StatisticsIP>127.0.0.1</StatisticsIP><StatisticsPort>" +
                   std::to_string(server.port()) + "</StatisticsPort></DownloaderSetting>"));
  reporter_.ReportGameStart(4000);
  const auto got = server.Receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_NE(got->find("f1=[1010],f2=[4000]"), std::string::npos);
}

TEST(GameListReaderProcessWide, FeedsTheProcessWideFacadeAndReporter) {
  TempDir dir;
  const std::string path = dir / "GameList.xml";
  testsupport::WriteFile(path, "<Root>" + Entry("<GameID>4000</GameID><GameName>g</GameName>") +
                                   "<DownloaderSetting><UseP2P>1</UseP2P><StatisticsPort>2999"
                                   "</StatisticsPort></DownloaderSetting></Root>");
  GameInfo info;
  ASSERT_TRUE(LoadGameList(info, path, 4000));
  EXPECT_EQ(info.GameName, "g");
  EXPECT_TRUE(GetP2SPFacade().UseP2P());
  EXPECT_EQ(GetStatReporter().ServerPort(), 2999);
}

TEST(GameInfo, CopyLeavesOutUseP2P) {
  GameInfo a;
  a.GameID = 4000;
  a.GameSize = 5000000000LL;
  a.GameName = "奥罗";
  a.GameSha256 = "ab";
  a.UseP2P = true;
  GameInfo copy(a);
  EXPECT_EQ(copy.GameID, 4000);
  EXPECT_EQ(copy.GameSize, 5000000000LL);
  EXPECT_EQ(copy.GameName, "奥罗");
  EXPECT_EQ(copy.GameSha256, "ab");
  EXPECT_FALSE(copy.UseP2P);
  GameInfo target;
  target.UseP2P = true;
  a.UseP2P = false;
  target = a;
  EXPECT_TRUE(target.UseP2P);
  EXPECT_EQ(target.GameName, "奥罗");
  EXPECT_EQ(GetGameInfo().GameID, 0);
}

TEST(ParseDecimal, StopsAtTheFirstNonDigitAndClamps) {
  EXPECT_EQ(gamelist::ParseDecimal("12ab"), 12);
  EXPECT_EQ(gamelist::ParseDecimal("  -7"), -7);
  EXPECT_EQ(gamelist::ParseDecimal("x1"), 0);
  EXPECT_EQ(gamelist::ParseDecimal("- 1"), 0);
  EXPECT_EQ(gamelist::ParseDecimal("99999999999"), 2147483647);
  EXPECT_EQ(gamelist::ParseDecimal64("99999999999999999999"), INT64_MAX);
  EXPECT_EQ(gamelist::ParseDecimal64("5000000000"), 5000000000LL);
}

}  // namespace
