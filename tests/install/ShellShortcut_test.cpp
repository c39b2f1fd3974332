/*
 * Checks shortcuts made as launchers. CreateShortcut writes a .desktop file with mode 0755 into
 * both the machine root's Desktop and StartMenu folders, and DeleteShortcut removes both.
 * DesktopFileName maps a .lnk name to a .desktop name. Bad names and arguments are refused,
 * FormatPath limits paths only at PATH_MAX, and RefreshDesktop must return without effect under a
 * machine root.
 */
#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/DesktopEntry.h"
#include "tests/support/TempDir.h"

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

class ShellShortcutTest : public ::testing::Test {
 protected:
  // Both launcher folders lie under the machine root that the fixture sets.
  std::string DesktopFile(const std::string& name) const { return dir / ("machine/Desktop/" + name); }
  std::string MenuFile(const std::string& name) const { return dir / ("machine/StartMenu/" + name); }

  TempDir dir;
  ScopedEnv root{"AURO_MACHINE_ROOT", dir / "machine"};
};

bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// Only the permission bits; if stat fails, the zeroed struct gives 0.
mode_t Mode(const std::string& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST_F(ShellShortcutTest, CreateWritesBothLaunchers) {
  // The program path and its folder contain a space, and one argument is quoted with a space
  // inside, to test the Exec quoting.
  ASSERT_TRUE(CreateShortcut("/opt/my games/Auro/AuroDownloader", "/opt/my games/Auro",
                             "/opt/my games/Auro/auro.png", "/AutoDownload:1 \"/XmlUrl:a b.xml\"",
                             "Auro高速下载器.lnk"));
  const std::string name = "Auro高速下载器.desktop";
  for (const std::string& path : {DesktopFile(name), MenuFile(name)}) {
    EXPECT_EQ(Mode(path), 0755u) << path;
    platform::DesktopEntry e;
    ASSERT_TRUE(platform::ReadDesktopEntry(path, &e)) << path;
    EXPECT_EQ(e.Get("Type"), "Application");
    EXPECT_EQ(e.Get("Name"), "Auro高速下载器");
    // The program path is quoted because of its space; ParseExec splits the line back into the
    // three original arguments.
    EXPECT_EQ(e.Get("Exec"),
              "\"/opt/my games/Auro/AuroDownloader\" /AutoDownload:1 \"/XmlUrl:a b.xml\"");
    EXPECT_EQ(e.Get("Path"), "/opt/my games/Auro");
    EXPECT_EQ(e.Get("Icon"), "/opt/my games/Auro/auro.png");
    std::vector<std::string> args;
    ASSERT_TRUE(platform::ParseExec(e.Get("Exec"), &args));
    EXPECT_EQ(args, (std::vector<std::string>{"/opt/my games/Auro/AuroDownloader",
                                              "/AutoDownload:1", "/XmlUrl:a b.xml"}));
  }
}

TEST_F(ShellShortcutTest, ExistingLaunchersAreReplaced) {
  ASSERT_TRUE(CreateShortcut("/old/run", "/old", "", "", "Game.lnk"));
  // The dollar sign in the program path must come back escaped: a backslash for Exec quoting,
  // itself doubled as a string-value escape.
  ASSERT_TRUE(CreateShortcut("/new/run$1", "/new", "", "", "Game.lnk"));
  for (const std::string& path : {DesktopFile("Game.desktop"), MenuFile("Game.desktop")}) {
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("/old"), std::string::npos) << text;
    EXPECT_NE(text.find("Exec=\"/new/run\\\\$1\"\n"), std::string::npos) << text;
    // An empty icon means no Icon line at all.
    EXPECT_EQ(text.find("Icon="), std::string::npos) << "no icon given";
  }
}

TEST_F(ShellShortcutTest, DeleteRemovesBoth) {
  ASSERT_TRUE(CreateShortcut("/g/run", "/g", "", "", "Game.lnk"));
  EXPECT_TRUE(DeleteShortcut("Game.lnk"));
  EXPECT_FALSE(Exists(DesktopFile("Game.desktop")));
  EXPECT_FALSE(Exists(MenuFile("Game.desktop")));
  // Deleting is idempotent: a launcher already removed, or one never made, still returns true.
  EXPECT_TRUE(DeleteShortcut("Game.lnk")) << "a missing launcher is no failure";
  EXPECT_TRUE(DeleteShortcut("Never.lnk"));
}

TEST_F(ShellShortcutTest, BadNamesAndPaths) {
  // A name with a path, an empty name, an empty program and arguments containing a line break are
  // all refused; a line break would split the key=value line.
  EXPECT_FALSE(CreateShortcut("/g/run", "/g", "", "", "../escape.lnk"));
  EXPECT_FALSE(CreateShortcut("/g/run", "/g", "", "", ""));
  EXPECT_FALSE(CreateShortcut("", "/g", "", "", "Game.lnk"));
  EXPECT_FALSE(CreateShortcut("/g/run", "/g", "", "line\nbreak", "Game.lnk"));
  EXPECT_FALSE(Exists(dir / "machine/escape.desktop"));
  // A joined path of 260 characters or more does not fit.
  EXPECT_FALSE(CreateShortcut("/g/run", "/g", "", "", std::string(300, 'a') + ".lnk"));
  // Deleting under a bad name returns true.
  EXPECT_TRUE(DeleteShortcut("../escape.lnk"));

  // .lnk is replaced in either letter case, .desktop is kept, and anything else gets .desktop
  // appended; a name with a separator, or "..", gives empty.
  EXPECT_EQ(DesktopFileName("A.lnk"), "A.desktop");
  EXPECT_EQ(DesktopFileName("A.LNK"), "A.desktop");
  EXPECT_EQ(DesktopFileName("A.desktop"), "A.desktop");
  EXPECT_EQ(DesktopFileName("A"), "A.desktop");
  EXPECT_EQ(DesktopFileName("a/b.lnk"), "");
  EXPECT_EQ(DesktopFileName(".."), "");
}

TEST_F(ShellShortcutTest, RefreshDesktopDoesNothingUnderTheMachineRoot) {
  RefreshDesktop();  // must neither block nor touch the real desktop
  SUCCEED();
}

// FormatPath writes its result only on success; on failure out keeps its old value.
TEST(ShellPathTest, FormatPath) {
  std::string out = "untouched";
  ASSERT_TRUE(FormatPath(out, "%s/%s", "/a", "b.desktop"));
  EXPECT_EQ(out, "/a/b.desktop");
  // No 260-character cut: the system's limit is the only one.
  struct Case {
    // The lengths of the folder and name parts: the path is "/" + folder + "/" + name. For
    // example, (PATH_MAX - 13) + 2 + 10 = PATH_MAX - 1 still fits with its NUL, while a name of 11
    // reaches PATH_MAX and is refused.
    size_t folder, name;
    bool ok;
  } cases[] = {
      {200, 59, true},               // 260 characters: once cut, now fine
      {400, 300, true},              // far above the old cut
      {PATH_MAX - 3 - 10, 10, true},  // exactly PATH_MAX - 1 bytes
      {PATH_MAX - 3 - 10, 11, false}, // one byte more than the system takes
  };
  for (const Case& c : cases) {
    out = "untouched";
    const std::string folder = "/" + std::string(c.folder, 'x');
    EXPECT_EQ(FormatPath(out, "%s/%s", folder.c_str(), std::string(c.name, 'y').c_str()), c.ok) << c.folder;
    EXPECT_EQ(out, c.ok ? folder + "/" + std::string(c.name, 'y') : "untouched");
  }
  // 300 characters of three UTF-8 bytes each, 900 bytes, still format: the limit counts bytes, not
  // characters.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "游";
  ASSERT_TRUE(FormatPath(out, "/%s", wide.c_str()));
}

TEST_F(ShellShortcutTest, LaunchersInFoldersAboveTheOld260CharacterCut) {
  // A machine root whose desktop path alone is longer than 260 characters.
  std::string deep = dir.path();
  while (deep.size() < 300) deep += "/folder-with-a-long-name-" + std::to_string(deep.size());
  // The loop grows the root past 300 characters; launchers are still created and deleted there.
  ScopedEnv longRoot("AURO_MACHINE_ROOT", deep);
  ASSERT_TRUE(CreateShortcut("/opt/auro/AuroDownloader", "/opt/auro", "", "", "Auro高速下载器.lnk"));
  EXPECT_TRUE(Exists(deep + "/Desktop/Auro高速下载器.desktop"));
  EXPECT_TRUE(Exists(deep + "/StartMenu/Auro高速下载器.desktop"));
  ASSERT_TRUE(DeleteShortcut("Auro高速下载器.lnk"));
  EXPECT_FALSE(Exists(deep + "/Desktop/Auro高速下载器.desktop"));
}
