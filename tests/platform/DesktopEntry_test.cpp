/*
 * Tests the helpers that split command lines into argument lists and join them back, quote
 * arguments for a desktop entry's Exec key, escape its string values, write and read such files,
 * and make file names safe. The round trips tie them together: joined output must split back to
 * the same list, BuildExec output must parse back with ParseExec, and a written entry must read
 * back with the same keys in the same order.
 */
#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempDir.h"

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempDir;
using Args = std::vector<std::string>;

TEST(DesktopEntryTest, SplitCommandLine) {
  struct Case {
    std::string line;
    bool firstIsProgram;
    Args args;
  };
  // The flag is passed as firstIsProgram; the cases with false exercise the backslash and quote
  // rules on ordinary arguments, while blank input gives no arguments with either flag.
  const Case cases[] = {
      {"", true, {}},
      {"   ", false, {}},
      {"prog", true, {"prog"}},
      {"\"C:\\Program Files\\a.exe\" /x:1", true, {"C:\\Program Files\\a.exe", "/x:1"}},
      {"C:\\dir\\a.exe  -b", true, {"C:\\dir\\a.exe", "-b"}},
      {"\"/opt/my auro/run\" /XmlUrl:\"a b.xml\"", true, {"/opt/my auro/run", "/XmlUrl:a b.xml"}},
      {"a\\\\\"b c\" d", false, {"a\\b c", "d"}},       // 2n backslashes: n and a quote toggle
      {"a\\\"b", false, {"a\"b"}},                      // 2n+1: n and a literal quote
      {"a\\b c\\\\", false, {"a\\b", "c\\\\"}},         // backslashes not before a quote stay
      {"\"\" x", false, {"", "x"}},                     // empty quoted argument
      {"\"say \"\"hi\"\"\"", false, {"say \"hi\""}},    // "" inside quotes
      {"-LoadBexaLanch", false, {"-LoadBexaLanch"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line, c.firstIsProgram), c.args) << c.line;
}

TEST(DesktopEntryTest, JoinCommandLineRoundTrips) {
  const Args cases[] = {
      {"/opt/a b/prog", "x", "y z", ""},
      {"prog", "quote\"inside", "trail\\", "back\\\"slash"},
      {"prog"},
  };
  // The lists include an empty argument, a trailing backslash and a backslash before a quote, the
  // cases where joining must add quotes or double backslashes for the split to return the same
  // list.
  for (const Args& args : cases) EXPECT_EQ(SplitCommandLine(JoinCommandLine(args), true), args);
}

TEST(DesktopEntryTest, ExecQuoting) {
  struct Case {
    Args args;
    std::string exec;
  };
  // The third case shows that $, backtick, backslash and double quote are each escaped with a
  // backslash inside double quotes; the fourth shows % doubled to %% and an empty argument written
  // as "".
  const Case cases[] = {
      {{"/usr/bin/game", "-LoadBexaLanch"}, "/usr/bin/game -LoadBexaLanch"},
      {{"/opt/my games/run", "a b"}, "\"/opt/my games/run\" \"a b\""},
      {{"/p", "$HOME", "`id`", "back\\slash", "q\"uote"},
       "/p \"\\$HOME\" \"\\`id\\`\" \"back\\\\slash\" \"q\\\"uote\""},
      {{"/p", "50%", "a;b", ""}, "/p 50%% \"a;b\" \"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildExec(c.args), c.exec);
    Args back;
    ASSERT_TRUE(ParseExec(c.exec, &back)) << c.exec;
    EXPECT_EQ(back, c.args) << c.exec;
  }
  // An argument holding a newline makes BuildExec return an empty string instead of an Exec value.
  EXPECT_EQ(BuildExec({"/p", "line\nbreak"}), "");  // cannot be written
  EXPECT_FALSE(ParseExec("\"/open quote", nullptr));
}

TEST(DesktopEntryTest, StringEscapes) {
  const std::string raw = " lead\\back\nnew\ttab";
  EXPECT_EQ(EscapeDesktopString(raw), "\\slead\\\\back\\nnew\\ttab");
  EXPECT_EQ(UnescapeDesktopString(EscapeDesktopString(raw)), raw);
}

TEST(DesktopEntryTest, WriteAndReadBack) {
  TempDir dir;
  DesktopEntry entry;
  entry.Set("Type", "Application");
  entry.Set("Name", "Auro高速下载器");
  entry.Set("Exec", BuildExec({"/opt/a b/run", "x\\y"}));
  entry.Set("Name", "renamed");  // replaces, keeps the place
  const std::string path = dir / "a.desktop";
  ASSERT_TRUE(WriteDesktopEntry(path, entry, true));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The single backslash is doubled twice: once by BuildExec's quoting and again by the desktop
  // string escaping on write, giving four in the file.
  EXPECT_EQ(ReadFile(path),
            "[Desktop Entry]\nType=Application\nName=renamed\n"
            "Exec=\"/opt/a b/run\" \"x\\\\\\\\y\"\n");
  DesktopEntry back;
  ASSERT_TRUE(ReadDesktopEntry(path, &back));
  // The whole key list is compared, so order matters: the second Set of Name must have replaced
  // the first in place.
  EXPECT_EQ(back.keys, entry.keys);

  // With the false third argument and a missing parent folder the write fails; reading a missing
  // file, or one without the [Desktop Entry] group header, fails too.
  EXPECT_FALSE(WriteDesktopEntry(dir / "missing/a.desktop", entry, false));
  EXPECT_FALSE(ReadDesktopEntry(dir / "none.desktop", &back));
  testsupport::WriteFile(dir / "nogroup.desktop", "Name=x\n");
  EXPECT_FALSE(ReadDesktopEntry(dir / "nogroup.desktop", &back));
}

TEST(DesktopEntryTest, SanitizeFileName) {
  EXPECT_EQ(SanitizeFileName("AuroDownloader.exe"), "AuroDownloader.exe");
  // Slashes become underscores and a leading dot gets an underscore prefix, so the result cannot
  // leave its folder.
  EXPECT_EQ(SanitizeFileName("../../etc/x"), "_.._.._etc_x");
  EXPECT_EQ(SanitizeFileName(".hidden"), "_.hidden");
  EXPECT_EQ(SanitizeFileName(""), "_");
  EXPECT_EQ(SanitizeFileName("a\nb"), "a_b");
}
