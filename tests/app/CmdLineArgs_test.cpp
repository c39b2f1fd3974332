#include "app/CmdLineArgs.h"

#include <gtest/gtest.h>

#include <map>

using Values = std::map<std::string, std::string>;

TEST(CmdLineArgsTest, Grammar) {
  struct Case {
    std::string line;
    Values values;  // lower-cased keys
  };
  const Case cases[] = {
      {"", {}},
      {"/AutoDownload", {{"autodownload", "1"}}},
      {"-AutoDownload:0", {{"autodownload", "0"}}},
      {"/XmlUrl:\"a b.xml\" /test", {{"xmlurl", "a b.xml"}, {"test", "1"}}},
      {"/x:", {{"x", ""}}},
      {"/x: /y", {{"x", ""}, {"y", "1"}}},
      {"/AutoDownload:1 /XmlUrl:\"list one.xml\"", {{"autodownload", "1"}, {"xmlurl", "list one.xml"}}},
      // Bare words and quoted words not announced by - or / are skipped.
      {"word \"/quoted -words\" /a", {{"a", "1"}}},
      // A later key wins, whatever its letter case.
      {"/Key:1 /KEY:2", {{"key", "2"}}},
      // The character after the announcer starts the key, whatever it is.
      {"/:v", {{":v", "1"}}},
      {"//x", {{"/x", "1"}}},
      // An empty quoted value is empty and does not swallow what follows.
      {"/x:\"\" /y:2", {{"x", ""}, {"y", "2"}}},
      // An unclosed quote runs to the end of the text.
      {"/x:\"a b", {{"x", "a b"}}},
      {"/x:\"", {{"x", ""}}},
      // A value may hold colons and quotes that do not open it.
      {"/XmlUrl:http://h/a\"b\".xml", {{"xmlurl", "http://h/a\"b\".xml"}}},
      {"-", {}},
  };
  for (const Case& c : cases) {
    CCmdLineArgs args;
    args.Parse(c.line);
    EXPECT_EQ(args.Values(), c.values) << c.line;
  }
}

TEST(CmdLineArgsTest, ShellSplitArguments) {
  struct Case {
    std::vector<std::string> argv;
    Values values;
  };
  const Case cases[] = {
      {{}, {}},
      {{"/XmlUrl:a b.xml", "/test"}, {{"xmlurl", "a b.xml"}, {"test", "1"}}},
      {{"/XmlUrl:\"a b.xml\""}, {{"xmlurl", "a b.xml"}}},
      {{"-AutoDownload:1", "stray word", "/AUTODOWNLOAD:2"}, {{"autodownload", "2"}}},
      {{"/x:"}, {{"x", ""}}},
  };
  for (const Case& c : cases) {
    CCmdLineArgs args;
    args.ParseArgs(c.argv);
    EXPECT_EQ(args.Values(), c.values);
  }
}

TEST(CmdLineArgsTest, ProgramKeys) {
  struct Case {
    std::string line;
    int autoDownload;
    std::string xmlUrl;
    bool test;
  };
  const Case cases[] = {
      {"", 0, "", false},
      {"/AutoDownload", 1, "", false},
      {"/AUTODOWNLOAD:1 /Test", 1, "", true},
      {"/AutoDownload:abc", 0, "", false},
      {"/AutoDownload:12x", 12, "", false},
      {"/AutoDownload:", 0, "", false},
      {"/XmlUrl:\"http://h/list one.xml\" /test:0", 0, "http://h/list one.xml", true},
      {"/xmlurl:a\"b\"c", 0, "abc", false},
  };
  for (const Case& c : cases) {
    CCmdLineArgs args;
    args.Parse(c.line);
    EXPECT_EQ(args.AutoDownload(), c.autoDownload) << c.line;
    EXPECT_EQ(args.XmlUrl(), c.xmlUrl) << c.line;
    EXPECT_EQ(args.TestMode(), c.test) << c.line;
  }
  CCmdLineArgs args;
  args.Parse("/A:1");
  EXPECT_TRUE(args.HasKey("a"));
  EXPECT_EQ(args.GetValue("A"), "1");
  EXPECT_EQ(args.GetValue("missing"), "");
}
