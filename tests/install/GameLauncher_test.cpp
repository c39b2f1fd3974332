/*
 * Tests what happens after a game is unpacked: registration, launcher swapping and starting the
 * game. The fixture points AURO_MACHINE_ROOT at one temporary folder, so the registry store,
 * desktop and start menu live there, while a second folder holds the install. WriteRecorder places
 * a program that records how it was started, and Started reads that record back.
 * RegisterInstalledGame writes registry values and swaps the downloader's launcher for the game's,
 * returning events. StartGame launches as a separate step. The lookup functions resolve paths
 * either from the game's own key or through the client's key.
 */
#include "install/GameLauncher.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "install/ShellHelpers.h"
#include "platform/DesktopEntry.h"
#include "platform/MachinePaths.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using installtest::Events;
using installtest::LogCapture;
using installtest::Reg;
using installtest::Started;
using installtest::WriteRecorder;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// Matches ctx.game.RegUrl below, so Reg(kGameKey, ...) reads the values that registration writes
// for the game.
constexpr const char* kGameKey = "SOFTWARE\\AuroGame";

struct Launcher : ::testing::Test {
  TempDir root;  // the machine: registry, desktop, menu
  // Declared after root, so the folder exists when the variable is set. In reverse destruction the
  // variable is restored before the folder is deleted.
  ScopedEnv machine{"AURO_MACHINE_ROOT", root.path()};
  TempDir disk;  // where the game is installed
  LogCapture log;
  LaunchContext ctx;

  void SetUp() override {
    ctx.edition.gameId = 4000;
    ctx.edition.shortcutName = "Auro高速下载器.lnk";
    ctx.edition.executableName = "AuroDownloader.exe";
    ctx.game.GameID = 4000;
    ctx.game.RegUrl = kGameKey;
    ctx.game.VersionNo = "1.0.3";
    ctx.game.ZipRootPath = "Game";
    ctx.game.InstallName = "Game.exe";
    ctx.game.DesktopLinkName = "Auro游戏";
    // Given without a trailing slash; the first test checks that registration leaves installDir
    // ending in "/".
    ctx.installDir = disk.path();  // RegisterInstalledGame appends the "/"
  }
  std::string Desktop(const std::string& name) { return platform::CommonDesktopDir() + "/" + name; }
  std::string Menu(const std::string& name) { return platform::CommonStartMenuDir() + "/" + name; }
  // A prefix match via rfind at position 0, used to count events by their leading code.
  static size_t Count(const std::vector<std::string>& events, const std::string& prefix) {
    return std::count_if(events.begin(), events.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
};

// Seeds the downloader's desktop launcher and log-on value first, so the test can show
// registration removes both. The game's launcher is created in their place.
TEST_F(Launcher, SuccessfulInstallRegistersSwapsLaunchersAndStartsTheGame) {
  const std::string dir = disk.path() + "/";
  WriteRecorder(dir + "Game/Game.exe");
  // What the downloader left before: its launcher and its log-on entry.
  ASSERT_TRUE(CreateShortcut("/usr/bin/true", "/usr/bin/", "", "", ctx.edition.shortcutName));
  ASSERT_TRUE(fs::exists(Desktop("Auro高速下载器.desktop")));
  ASSERT_TRUE(WriteRegString(kRunRegKey, "AuroDownloader.exe", "/opt/auro/AuroDownloader -AutoDownload:1"));

  const RegistrationOutcome registration = RegisterInstalledGame(ctx);

  EXPECT_EQ(ctx.installDir, dir);
  // The client path is install folder + ZipRootPath + "/Zudera.exe", written even though no such
  // file exists.
  EXPECT_EQ(Reg(kClientRegKey, "path"), dir + "Game/Zudera.exe");
  EXPECT_EQ(Reg(kGameKey, "path"), dir + "Game/Game.exe");
  EXPECT_EQ(Reg(kGameKey, "version"), "1.0.3");
  // The downloader's log-on value no longer reads back.
  EXPECT_EQ(Reg(kRunRegKey, "AuroDownloader.exe"), "<none>");
  EXPECT_FALSE(fs::exists(Desktop("Auro高速下载器.desktop")));
  EXPECT_FALSE(fs::exists(Menu("Auro高速下载器.desktop")));

  platform::DesktopEntry entry;
  // The game's launcher works from the game folder with a trailing slash. Its icon and its only
  // Exec argument are the game executable.
  ASSERT_TRUE(platform::ReadDesktopEntry(Desktop("Auro游戏.desktop"), &entry));
  EXPECT_EQ(entry.Get("Path"), dir + "Game/");
  EXPECT_EQ(entry.Get("Icon"), dir + "Game/Game.exe");
  std::vector<std::string> exec;
  ASSERT_TRUE(platform::ParseExec(entry.Get("Exec"), &exec));
  EXPECT_EQ(exec, (std::vector<std::string>{dir + "Game/Game.exe"}));
  EXPECT_TRUE(fs::exists(Menu("Auro游戏.desktop")));

  // The events come in fixed order: the client path, the game path, the version, then the launcher
  // target. The third field is the outcome, 1 here and 0 when a write fails.
  EXPECT_EQ(Events(registration, 4000), (std::vector<std::string>{
                                            "1007 4000 1 path " + dir + "Game/Zudera.exe",
                                            "1008 4000 1 path " + dir + "Game/Game.exe",
                                            "1008 4000 1 version 1.0.3",
                                            "1011 4000 1 " + dir + "Game/Game.exe",
                                        }));
  EXPECT_FALSE(fs::exists(dir + "Game/started.txt"));  // registering does not launch
  const LaunchOutcome launch = StartGame(ctx);
  EXPECT_TRUE(launch.started);
  EXPECT_EQ(launch.path, dir + "Game/Game.exe");
  // Started with no arguments (the edition's launch argument is empty), in
  // its own folder, at idle priority.
  EXPECT_EQ(Started(dir + "Game"), "argc[0]\ncwd[" + dir + "Game]\nnice[19] policy[5]\nend\n");
}

// With ZipRootPath empty, the client path joins "dir/" + "" + "/Zudera.exe", giving a doubled
// slash. The game path is joined without one.
TEST_F(Launcher, EmptyZipRootGivesDoubledSeparatorForTheClient) {
  ctx.game.ZipRootPath = "";
  const std::string dir = disk.path() + "/";
  WriteRecorder(dir + "Game.exe");
  RegisterInstalledGame(ctx);
  EXPECT_EQ(Reg(kClientRegKey, "path"), dir + "/Zudera.exe");
  EXPECT_EQ(Reg(kGameKey, "path"), dir + "Game.exe");
  EXPECT_TRUE(StartGame(ctx).started);
  EXPECT_FALSE(Started(disk.path()).empty());
}

TEST_F(Launcher, InstallerPackageRegistersNothingRelative) {
  // The platform client and the game as the installer put them.
  const std::string client = disk.path() + "/Zudera/Zudera.exe";
  WriteRecorder(client);
  ASSERT_TRUE(WriteRegString(kClientRegKey, "path", "\"" + client + "\""));
  WriteRecorder(disk.path() + "/Zudera/Game.exe");
  // An empty installDir marks an installer package: registration writes no paths and leaves the
  // client's quoted value alone.
  ctx.installDir.clear();

  const std::vector<std::string> events = Events(RegisterInstalledGame(ctx), 4000);

  EXPECT_EQ(Reg(kClientRegKey, "path"), "\"" + client + "\"");  // not overwritten
  EXPECT_EQ(Reg(kGameKey, "path"), "<none>");
  EXPECT_EQ(Reg(kGameKey, "version"), "<none>");
  EXPECT_EQ(Count(events, "1007"), 0u);
  EXPECT_EQ(Count(events, "1008"), 0u);
  EXPECT_TRUE(log.Has("Install succ. Installer package, the installer records the game itself."));
  // The launcher and the launch find the game through the client's key
  // (client folder + empty SilenceInstallPath + "/" + InstallName).
  EXPECT_EQ(Count(events, "1011 4000 1 " + disk.path() + "/Zudera//Game.exe"), 1u);
  EXPECT_TRUE(StartGame(ctx).started);
  EXPECT_FALSE(Started(disk.path() + "/Zudera").empty());
}

// A folder at the registry store path makes every write fail. Each failed write still gives
// exactly one event with outcome 0 and its own log line, and the later steps are not skipped.
TEST_F(Launcher, FailedRegistryWriteGivesOneEventWithOutcomeZero) {
  // The machine's store cannot be opened: a folder stands in its place.
  fs::create_directories(platform::RegistryStorePath());
  WriteRecorder(disk.path() + "/Game/Game.exe");
  const std::vector<std::string> events = Events(RegisterInstalledGame(ctx), 4000);
  const std::string dir = disk.path() + "/";
  EXPECT_EQ(Count(events, "1007 4000 0 path " + dir + "Game/Zudera.exe"), 1u);
  EXPECT_EQ(Count(events, "1008 4000 0 path " + dir + "Game/Game.exe"), 1u);
  EXPECT_EQ(Count(events, "1008 4000 0 version 1.0.3"), 1u);
  EXPECT_EQ(Count(events, "1007"), 1u);
  EXPECT_TRUE(log.Has("Install succ. Write reg Zudera path[FAILED], path[" + dir + "Game/Zudera.exe]"));
  EXPECT_TRUE(log.Has("Install succ. Write reg [FAILED], path[" + dir + "Game/Game.exe]"));
  EXPECT_TRUE(log.Has("Install succ. Write reg [FAILED], version[1.0.3]"));
  // The following steps still run: the game starts from the install folder.
  EXPECT_TRUE(StartGame(ctx).started);
  EXPECT_FALSE(Started(dir + "Game").empty());
}

// The game's own key is tried first, with surrounding quotes stripped; it counts only if it names
// an existing absolute file. If it names a missing file, the result is false, the client's key is
// not consulted and out is not touched. Without it, the client's folder + SilenceInstallPath + "/"
// + InstallName is used.
TEST_F(Launcher, GetGamePathLookups) {
  const std::string game = disk.path() + "/Game/Game.exe";
  std::string out = "untouched";

  // Nothing recorded.
  EXPECT_FALSE(GetGamePath(ctx, out));

  // Through the client's key: its folder + SilenceInstallPath + InstallName.
  ctx.game.SilenceInstallPath = "Game";
  WriteRecorder(game);
  ASSERT_TRUE(WriteRegString(kClientRegKey, "path", disk.path() + "/Zudera.exe"));
  ASSERT_TRUE(GetGamePath(ctx, out));
  EXPECT_EQ(out, game);

  // The game's own key wins, written with quotes and read back without.
  ASSERT_TRUE(WriteRegString(kGameKey, "path", "\"" + game + "\""));
  out.clear();
  ASSERT_TRUE(GetGamePath(ctx, out));
  EXPECT_EQ(out, game);

  // The game's key naming a missing file: false, the client's key is not tried.
  ASSERT_TRUE(WriteRegString(kGameKey, "path", disk.path() + "/Gone/Game.exe"));
  out = "untouched";
  EXPECT_FALSE(GetGamePath(ctx, out));
  EXPECT_EQ(out, "untouched");

  // A relative recorded path names nothing.
  const fs::path before = fs::current_path();
  // The current folder is moved so the relative path would name an existing file if resolved
  // against it. False here shows relative values are rejected rather than resolved.
  fs::current_path(disk.path());
  ASSERT_TRUE(WriteRegString(kGameKey, "path", "Game/Game.exe"));
  EXPECT_FALSE(GetGamePath(ctx, out));
  fs::current_path(before);

  // A record of another game is not used.
  ASSERT_TRUE(WriteRegString(kGameKey, "path", game));
  // With GameID 0 differing from the edition's 4000, the key that worked above is ignored.
  ctx.game.GameID = 0;
  EXPECT_FALSE(GetGamePath(ctx, out));
}

// The client's quoted key value reads back without quotes. Once the game is recorded, the
// edition's clientPath is appended to the game's folder as plain text, with no ".." resolution and
// no existence check.
TEST_F(Launcher, GetClientPathLookups) {
  const std::string game = disk.path() + "/Game/bin/Game.exe";
  const std::string client = disk.path() + "/Zudera.exe";
  EXPECT_EQ(GetClientPath(ctx), "");
  WriteRecorder(client);
  ASSERT_TRUE(WriteRegString(kClientRegKey, "path", "\"" + client + "\""));
  EXPECT_EQ(GetClientPath(ctx), client);
  // With the game recorded: the game's folder + the edition's client path
  // (not checked).
  WriteRecorder(game);
  ASSERT_TRUE(WriteRegString(kGameKey, "path", game));
  ctx.edition.clientPath = "../../Zudera.exe";
  EXPECT_EQ(GetClientPath(ctx), disk.path() + "/Game/bin/../../Zudera.exe");
}

// For edition 3000, the launch target is the client under the install folder and ZipRootPath
// rather than the game. It starts with clientLaunchArgument as its only argument, in its own
// folder.
TEST_F(Launcher, StartGameForOtherEditionsStartsTheClientWithItsArgument) {
  ctx.edition.gameId = 3000;
  ctx.game.GameID = 3000;
  ctx.edition.clientLaunchArgument = "-LoadBexaLanch";
  ctx.installDir = disk.path() + "/";
  WriteRecorder(disk.path() + "/Game/Zudera.exe");
  const LaunchOutcome launch = StartGame(ctx);
  EXPECT_TRUE(launch.started);
  EXPECT_EQ(launch.path, disk.path() + "/Game/Zudera.exe");
  EXPECT_EQ(Started(disk.path() + "/Game"),
            "argc[1]\narg[-LoadBexaLanch]\ncwd[" + disk.path() + "/Game]\nnice[19] policy[5]\nend\n");
}

// InstallEndName is preferred over InstallName. It is cleaned like an archive entry name and
// joined to the install folder directly, without ZipRootPath.
TEST_F(Launcher, StartGamePrefersInstallEndNameAndKeepsItInside) {
  ctx.game.InstallEndName = "../../Launcher/run.exe";  // cleaned to Launcher/run.exe
  ctx.installDir = disk.path() + "/";
  WriteRecorder(disk.path() + "/Launcher/run.exe");
  EXPECT_TRUE(StartGame(ctx).started);
  EXPECT_FALSE(Started(disk.path() + "/Launcher").empty());
}

// With no install folder and nothing recorded, there is no path at all. With a folder but no
// executable, the computed path comes back alongside a non-zero error and a log line.
TEST_F(Launcher, StartGameWithNothingToLaunchFails) {
  ctx.installDir.clear();
  LaunchOutcome launch = StartGame(ctx);
  EXPECT_FALSE(launch.started);
  EXPECT_EQ(launch.path, "");

  // A path that cannot be started is a failure too.
  ctx.installDir = disk.path() + "/";
  launch = StartGame(ctx);
  EXPECT_FALSE(launch.started);
  EXPECT_EQ(launch.path, disk.path() + "/Game/Game.exe");
  EXPECT_NE(launch.error, 0);
  EXPECT_TRUE(log.Has("Start game [FAILED]. path[" + disk.path() + "/Game/Game.exe]"));
}

// When the game's key names an existing file, housekeeping removes the downloader's launcher and
// log-on value, creates the game launcher and reports one launcher event, without launching the
// game.
TEST_F(Launcher, HousekeepingWhenInstalledAtStartUp) {
  const std::string game = disk.path() + "/Game/Game.exe";
  WriteRecorder(game);
  ASSERT_TRUE(WriteRegString(kGameKey, "path", game));
  ASSERT_TRUE(CreateDownloaderShortcut(ctx.edition));
  platform::DesktopEntry own;
  ASSERT_TRUE(platform::ReadDesktopEntry(Desktop("Auro高速下载器.desktop"), &own));
  // The downloader's own launcher runs from the folder of the running executable.
  EXPECT_EQ(own.Get("Path"), platform::ExecutableDir());
  ASSERT_TRUE(WriteRegString(kRunRegKey, "AuroDownloader.exe", "/opt/auro/AuroDownloader"));

  const ShortcutOutcome shortcut = InstalledHousekeeping(ctx);

  EXPECT_FALSE(fs::exists(Desktop("Auro高速下载器.desktop")));
  EXPECT_EQ(Reg(kRunRegKey, "AuroDownloader.exe"), "<none>");
  EXPECT_TRUE(fs::exists(Desktop("Auro游戏.desktop")));
  EXPECT_EQ(Events(shortcut, 4000), (std::vector<std::string>{"1011 4000 1 " + game}));
  EXPECT_FALSE(fs::exists(disk.path() + "/Game/started.txt"));  // not launched

  // Not installed any more: no launcher, one log line, no event.
  fs::remove(game);
  // Once the file is gone, housekeeping reports no events and logs the launcher failure.
  EXPECT_TRUE(Events(InstalledHousekeeping(ctx), 4000).empty());
  EXPECT_TRUE(log.Has("Init status. Create game desktop short link [FAILED]."));
}

// Each edition id selects how the path is joined. 4000 uses ZipRootPath/InstallName. 3003 with an
// empty root gives no doubled slash. 3004 turns backslashes into slashes and cleans "..\Game.exe"
// below "Game/Sub". 3010 gives nothing, and 3000 inserts SilenceInstallPath. An empty InstallName
// gives an empty result.
TEST_F(Launcher, GamePathByEditionGroup) {
  ctx.installDir = "/d/";
  ctx.game.SilenceInstallPath = "Silent";
  struct Case {
    int id;
    std::string root, name, path;
  } cases[] = {
      {4000, "Game", "Game.exe", "/d/Game/Game.exe"},
      {3003, "", "Game.exe", "/d/Game.exe"},
      {3004, "Game\\Sub", "..\\Game.exe", "/d/Game/Sub/Game.exe"},
      {3010, "Game", "Game.exe", ""},
      {3000, "Game", "Game.exe", "/d/Game/Silent/Game.exe"},
      {4000, "Game", "", ""},
  };
  for (const Case& c : cases) {
    ctx.edition.gameId = c.id;
    ctx.game.GameID = c.id;
    ctx.game.ZipRootPath = c.root;
    ctx.game.InstallName = c.name;
    EXPECT_EQ(InstalledGamePath(ctx), c.path) << c.id << " " << c.root;
  }
  ctx.installDir.clear();
  // Without an install folder, no edition yields a path.
  EXPECT_EQ(InstalledGamePath(ctx), "");
}

}  // namespace
