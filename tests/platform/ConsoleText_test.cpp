// Texts of the console: columns on a terminal, cutting to a width, the one
// unit system, hints for mistyped words, the language of the catalogue.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Language.h"
#include "platform/Suggest.h"
#include "platform/Terminal.h"
#include "platform/Units.h"

namespace {

TEST(ConsoleText, ColumnsAndCuts) {
  struct {
    const char* text;
    size_t width;
  } widths[] = {{"", 0}, {"abc", 3}, {"下载", 4}, {"速度: 1.00KiB/s", 15}, {"é", 1}, {"\xFF", 1}};
  for (const auto& c : widths) EXPECT_EQ(platform::DisplayWidth(c.text), c.width) << c.text;

  struct {
    const char* text;
    size_t columns;
    const char* fitted;
  } cuts[] = {
      {"abcdef", 6, "abcdef"},       {"abcdef", 5, "abcd…"},  {"正在下载...", 7, "正在下…"},
      {"正在下载...", 6, "正在…"},   // a wide character never straddles the edge
      {"abc", 0, ""},                {"abc", 1, "…"},
  };
  for (const auto& c : cuts) {
    const std::string fitted = platform::FitToColumns(c.text, c.columns);
    EXPECT_EQ(fitted, c.fitted) << c.text << " @" << c.columns;
    EXPECT_LE(platform::DisplayWidth(fitted), c.columns);
  }
}

TEST(ConsoleText, OneUnitSystem) {
  struct {
    uint64_t bytes;
    const char* size;
    const char* rate;
  } cases[] = {
      {0, "0.00MiB", "0KiB/s"},
      {1000, "0.00MiB", "1000.00B/s"},
      {1536, "0.00MiB", "1.50KiB/s"},
      {1048576, "1.00MiB", "1.00MiB/s"},
      {1073741824, "1.00GiB", "1.00GiB/s"},
      {1ull << 40, "1.00TiB", "1024.00GiB/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FormatBytes(c.bytes), c.size) << c.bytes;
    EXPECT_EQ(platform::FormatRate(c.bytes), c.rate) << c.bytes;
  }
  EXPECT_EQ(platform::FormatDuration(0), "00:00");
  EXPECT_EQ(platform::FormatDuration(3599), "59:59");
  EXPECT_EQ(platform::FormatDuration(3600), "1:00:00");
}

TEST(ConsoleText, HintForAMistypedKey) {
  const std::vector<std::string> keys = {"XmlUrl", "AutoDownload", "Retries", "RetryPause", "Dir", "test"};
  EXPECT_EQ(platform::ClosestWord("Retrys", keys), "Retries");
  EXPECT_EQ(platform::ClosestWord("xmlurl", keys), "XmlUrl");
  EXPECT_EQ(platform::ClosestWord("autodownlod", keys), "AutoDownload");
  EXPECT_EQ(platform::ClosestWord("frobnicate", keys), "");
}

// Runs last in this binary's order of no importance: the choice is made once
// per process, so every request is checked before the one that chooses.
TEST(ConsoleText, LanguageFollowsTheLocale) {
  struct {
    const char* lcAll;
    const char* lang;
    const char* language;
    const char* requested;
  } cases[] = {
      {"", "en_US.UTF-8", "", "en_US.UTF-8"},
      {"", "zh_CN.UTF-8", "", "zh_CN.UTF-8"},
      {"", "C", "en", ""},  // LANGUAGE counts only beside a real locale
      {"de_DE.UTF-8", "en_US.UTF-8", "", "de_DE.UTF-8"},
      {"", "en_GB.UTF-8", "zh_CN:en", "zh_CN"},
  };
  for (const auto& c : cases) {
    ::setenv("LC_ALL", c.lcAll, 1);
    ::setenv("LANG", c.lang, 1);
    ::setenv("LANGUAGE", c.language, 1);
    ::unsetenv("LC_MESSAGES");
    EXPECT_EQ(platform::RequestedLanguage(), c.requested) << c.lang;
  }
  // Chinese unless English is asked for.
  ::setenv("LANG", "zh_CN.UTF-8", 1);
  ::setenv("LANGUAGE", "", 1);
  ::setenv("LC_ALL", "", 1);
  EXPECT_FALSE(platform::InitLanguage(AURO_LOCALE_DIR));
  EXPECT_STREQ(platform::Tr("下载失败！"), "下载失败！");
  ::setenv("LANG", "en_US.UTF-8", 1);
  ASSERT_TRUE(platform::InitLanguage(AURO_LOCALE_DIR));
  EXPECT_TRUE(platform::EnglishInUse());
  EXPECT_STREQ(platform::Tr("下载失败！"), "Download failed!");
  EXPECT_STREQ(platform::Tr("配置文件下载失败！请重新启动！"), "The game list could not be fetched! Please start again!");
  EXPECT_STREQ(platform::Tr("no such text"), "no such text");
}

}  // namespace
