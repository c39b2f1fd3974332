/*
 * Tests reading a game list XML document for one game id. LoadGameList gives no value when the
 * file cannot be loaded. Otherwise it returns the record of the matching GameList entries together
 * with the DownloaderSetting values. The fixture writes each document under a root element into a
 * temporary folder and reads it for id 4000. The cases pin down leading-digit number parsing,
 * element-by-element overriding by later entries, the handling of text that is not UTF-8, and the
 * optional settings. A field-list macro checks that copying a GameInfo carries all 18 fields.
 */
#include "gamelist/GameListReader.h"

#include <gtest/gtest.h>

#include <string>

#include <optional>

#include "tests/store/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::LogCapture;
using testsupport::TempDir;

// Entries built by Entry can be concatenated, giving several GameList elements side by side under
// the one root.
std::string Entry(const std::string& body) { return "<GameList>" + body + "</GameList>"; }

class GameListReaderTest : public ::testing::Test {
 protected:
  // Writes a document with `body` under its root and reads it for 4000; the
  // record read lands in info_.
  bool Load(const std::string& body, const std::string& root = "Root") {
    // Every call rewrites the same file name, so each looped case reads only its own document.
    const std::string path = dir_ / "GameList.xml";
    testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + ">" +
                                     body + "</" + root + ">");
    list_ = LoadGameList(path, 4000);
    // info_ is replaced only when a list comes back; a failed load leaves the previous record in
    // place.
    if (list_) info_ = list_->game;
    return list_.has_value();
  }

  TempDir dir_;
  std::optional<GameList> list_;
  GameInfo info_;
};

// An absent GameSha256 reads as an empty string. UseP2P 0 gives an engaged false rather than no
// value, unlike the cases without the element further down.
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
  EXPECT_EQ(list_->settings.useP2P, false);
}

// 5000000000 does not fit in 32 bits, so GameSize must be 64-bit. The hash goes in in mixed case
// and comes out all lowercase.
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

// Entries for ids 3000 and 3005 are skipped whether the 4000 entry comes first, in the middle or
// last.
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

// Leading whitespace and one '+' are skipped, and trailing text is ignored. "abc4000" and "" parse
// to 0, and "40000" parses to 40000. None of those three matches 4000, so no entry is taken and
// the record stays empty, including GameName.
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

// Both entries match 4000 and are applied in document order onto one record. The second entry only
// changes the elements it contains.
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

// Each number takes its leading digits after spaces: " 5000000000 bytes" gives 5000000000 in 64
// bits, "7x" gives 7, and "-1" keeps its sign.
TEST_F(GameListReaderTest, NumbersKeepTheirLeadingDigits) {
  ASSERT_TRUE(Load(Entry("<GameID>4000</GameID><GameSize> 5000000000 bytes</GameSize>"
                         "<ChannelID>7x</ChannelID><PackageType>-1</PackageType>")));
  EXPECT_EQ(info_.GameSize, 5000000000LL);
  EXPECT_EQ(info_.ChannelID, 7);
  EXPECT_EQ(info_.PackageType, -1);
}

// Invalid text clears the field, although an empty text element keeps the earlier value. The other
// elements of the same entry are still read.
TEST_F(GameListReaderTest, TextThatIsNotUtf8GivesAnEmptyField) {
  ASSERT_TRUE(Load(Entry("<GameID>4000</GameID><GameName>ok</GameName>") +
                   Entry(std::string("<GameID>4000</GameID><GameName>\xC3\x28\xFF</GameName>"
                                     "<VersionNo>v</VersionNo>"))));
  EXPECT_EQ(info_.GameName, "");
  EXPECT_EQ(info_.VersionNo, "v");
}

// Values set on info_ beforehand do not survive a list without a 4000 entry. The returned record
// starts from defaults, not from any earlier state.
TEST_F(GameListReaderTest, ReadingStartsFromAnEmptyRecord) {
  info_.GameID = 4000;
  info_.GameName = "old";
  info_.GameSha256 = "00";
  ASSERT_TRUE(Load(Entry("<GameID>3000</GameID><GameName>other</GameName>")));
  EXPECT_EQ(info_.GameID, 0);
  EXPECT_EQ(info_.GameName, "");
  EXPECT_EQ(info_.GameSha256, "");
}

TEST_F(GameListReaderTest, UnreadableFileGivesNothing) {
  LogCapture log;
  const std::string missing = dir_ / "missing.xml";
  EXPECT_FALSE(LoadGameList(missing, 4000).has_value());
  // A missing file reports error id 3. The malformed file below, with an unclosed GameList, is
  // only checked for the prefix of the message.
  EXPECT_TRUE(log.Contains("Load xml file[" + missing + "] [FAILED] ERROR ID[3]")) << log.Text();

  const std::string broken = dir_ / "broken.xml";
  testsupport::WriteFile(broken, "<Root><GameList><GameID>4000</GameID></Root>");
  EXPECT_FALSE(LoadGameList(broken, 4000).has_value());
  EXPECT_TRUE(log.Contains("Load xml file[" + broken + "] [FAILED] ERROR ID["));
}

// useP2P stays without a value unless a UseP2P element is present. An empty UseP2P element gives
// false. The statistics address and port remain empty and 0 for an empty address, a 0 port or a
// negative port. Only the first DownloaderSetting section is read.
TEST_F(GameListReaderTest, DownloaderSettingIsReturnedAsRead) {
  struct Case {
    const char* name;
    std::string setting;
    std::optional<bool> useP2P;
    std::string address;
    int port;
  };
  const Case cases[] = {
      {"no section", "", std::nullopt, "", 0},
      {"empty section", "<DownloaderSetting/>", std::nullopt, "", 0},
      {"UseP2P 1", "<DownloaderSetting><UseP2P>1</UseP2P></DownloaderSetting>", true, "", 0},
      {"empty UseP2P turns it off", "<DownloaderSetting><UseP2P/></DownloaderSetting>", false, "", 0},
      {"server given",
       "<DownloaderSetting><StatisticsIP>10.0.0.7</StatisticsIP><StatisticsPort>3000</StatisticsPort>"
       "</DownloaderSetting>",
       std::nullopt, "10.0.0.7", 3000},
      {"empty address and port 0 give nothing",
       "<DownloaderSetting><StatisticsIP></StatisticsIP><StatisticsPort>0</StatisticsPort>"
       "</DownloaderSetting>",
       std::nullopt, "", 0},
      {"a negative port gives nothing; a second section is not read",
       "<DownloaderSetting><StatisticsPort>-4</StatisticsPort></DownloaderSetting>"
       "<DownloaderSetting><StatisticsPort>1</StatisticsPort></DownloaderSetting>",
       std::nullopt, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load(Entry("<GameID>4000</GameID>") + c.setting));
    EXPECT_EQ(list_->settings.useP2P, c.useP2P);
    EXPECT_EQ(list_->settings.statisticsAddress, c.address);
    EXPECT_EQ(list_->settings.statisticsPort, c.port);
  }
}

TEST(GameInfo, CopyCarriesEveryField) {
  GameInfo a;
  a.GameID = 4000;
  a.ChannelID = 7;
  a.GameSize = 5000000000LL;
  a.GameName = "奥罗";
  a.VersionNo = "1.2";
  a.GameFileName = "setup.exe";
  a.DownUrl = "http://h/setup.exe";
  a.RegUrl = "SOFTWARE\\AuroGame";
  a.InstallName = "Game.exe";
  a.InstallEndName = "bin/run.exe";
  a.SilenceInstallPath = "Silent";
  a.ZipRootPath = "Game";
  a.DesktopLinkName = "Auro游戏";
  a.Icon = "game.ico";
  a.DisableDownload = true;
  a.OpenDateTime = "2026-12-24";
  a.PackageType = 1;
  a.GameSha256 = "ab";
  GameInfo copy(a);
  int fields = 0;
// Expands once per field listed in AURO_GAME_FIELDS. EXPECT_NE against a default value proves each
// field was given a value above. The counter shows the list has the 18 fields set here.
#define AURO_CHECK_FIELD(type, field, kind) \
  EXPECT_EQ(copy.field, a.field) << #field;  \
  EXPECT_NE(a.field, type{}) << #field << " is set above";   \
  ++fields;
  AURO_GAME_FIELDS(AURO_CHECK_FIELD)
#undef AURO_CHECK_FIELD
  EXPECT_EQ(fields, 18);
  // The process-wide record from GetGameInfo still has GameID 0; copying a GameInfo does not fill
  // it.
  EXPECT_EQ(GetGameInfo().GameID, 0);
}

// Parsing skips leading spaces, takes one sign directly before the digits and stops at the first
// non-digit, so "- 1" gives 0. 99999999999 clamps to the 32-bit maximum 2147483647, and the 64-bit
// parse clamps to INT64_MAX.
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
