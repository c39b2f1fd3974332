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
using installtest::LogCapture;
using installtest::RecordingHost;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr const char* kGameKey = "SOFTWARE\\AuroGame";

// A program that records how it was started: its arguments (one per line),
// its working folder and its nice value and scheduling policy.
void WriteRecorder(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path,
            "#!/bin/sh\n"
            "out=\"$(dirname \"$0\")/started.txt\"\n"
            "{ echo \"argc[$#]\"; for a in \"$@\"; do echo \"arg[$a]\"; done;\n"
            "  echo \"cwd[$(pwd)]\";\n"
            "  echo \"nice[$(cut -d' ' -f19 /proc/self/stat)] policy[$(cut -d' ' -f41 /proc/self/stat)]\";\n"
            "  echo end; } > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
  ::chmod(path.c_str(), 0755);
}

std::string Started(const std::string& folder) {
  std::string file = folder + "/started.txt";
  if (!installtest::WaitForLine(file)) return {};
  return ReadFile(file);
}

std::string Reg(const std::string& key, const std::string& name) {
  std::string value = "<none>";
  ReadRegString(key, name, value);
  return value;
}

struct Launcher : ::testing::Test {
  TempDir root;  // the machine: registry, desktop, menu
  ScopedEnv machine{"AURO_MACHINE_ROOT", root.path()};
  TempDir disk;  // where the game is installed
  LogCapture log;
  RecordingHost host;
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
    ctx.installDir = disk.path();  // OnInstallDone appends the "/"
  }
  std::string Desktop(const std::string& name) { return platform::CommonDesktopDir() + "/" + name; }
  std::string Menu(const std::string& name) { return platform::CommonStartMenuDir() + "/" + name; }
  size_t Count(const std::string& prefix) {
    return std::count_if(host.calls.begin(), host.calls.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
};

TEST_F(Launcher, SuccessfulInstallRegistersSwapsLaunchersAndStartsTheGame) {
  const std::string dir = disk.path() + "/";
  WriteRecorder(dir + "Game/Game.exe");
  // What the downloader left before: its launcher and its log-on entry.
  ASSERT_TRUE(CreateShortcut("/usr/bin/true", "/usr/bin/", "", "", ctx.edition.shortcutName));
  ASSERT_TRUE(fs::exists(Desktop("Auro高速下载器.desktop")));
  ASSERT_TRUE(WriteRegString(kRunRegKey, "AuroDownloader.exe", "/opt/auro/AuroDownloader -AutoDownload:1"));

  OnInstallDone(1, ctx, host);

  EXPECT_EQ(ctx.installDir, dir);
  EXPECT_EQ(Reg(kClientRegKey, "path"), dir + "Game/Zudera.exe");
  EXPECT_EQ(Reg(kGameKey, "path"), dir + "Game/Game.exe");
  EXPECT_EQ(Reg(kGameKey, "version"), "1.0.3");
  EXPECT_EQ(Reg(kRunRegKey, "AuroDownloader.exe"), "<none>");
  EXPECT_FALSE(fs::exists(Desktop("Auro高速下载器.desktop")));
  EXPECT_FALSE(fs::exists(Menu("Auro高速下载器.desktop")));

  platform::DesktopEntry entry;
  ASSERT_TRUE(platform::ReadDesktopEntry(Desktop("Auro游戏.desktop"), &entry));
  EXPECT_EQ(entry.Get("Path"), dir + "Game/");
  EXPECT_EQ(entry.Get("Icon"), dir + "Game/Game.exe");
  std::vector<std::string> exec;
  ASSERT_TRUE(platform::ParseExec(entry.Get("Exec"), &exec));
  EXPECT_EQ(exec, (std::vector<std::string>{dir + "Game/Game.exe"}));
  EXPECT_TRUE(fs::exists(Menu("Auro游戏.desktop")));

  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "status INSTALLED",
                            "1005 4000",
                            "1007 4000 1 path " + dir + "Game/Zudera.exe",
                            "1008 4000 1 path " + dir + "Game/Game.exe",
                            "1008 4000 1 version 1.0.3",
                            "1011 4000 1 " + dir + "Game/Game.exe",
                            "1010 4000",
                            "exit 1",
                        }));
  // Successful writes carry error code 0, whatever errno the store left.
  EXPECT_EQ(host.errorCodes, (std::vector<int>{0, 0, 0, 0}));
  // Started with no arguments (the edition's launch argument is empty), in
  // its own folder, at idle priority.
  EXPECT_EQ(Started(dir + "Game"), "argc[0]\ncwd[" + dir + "Game]\nnice[19] policy[5]\nend\n");
}

TEST_F(Launcher, EmptyZipRootGivesDoubledSeparatorForTheClient) {
  ctx.game.ZipRootPath = "";
  const std::string dir = disk.path() + "/";
  WriteRecorder(dir + "Game.exe");
  OnInstallDone(1, ctx, host);
  EXPECT_EQ(Reg(kClientRegKey, "path"), dir + "/Zudera.exe");
  EXPECT_EQ(Reg(kGameKey, "path"), dir + "Game.exe");
  EXPECT_FALSE(Started(disk.path()).empty());
}

TEST_F(Launcher, FailedInstallOnlySetsTheStatus) {
  OnInstallDone(0, ctx, host);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"status INSTALL_ERROR", "1006 4000"}));
  EXPECT_EQ(Reg(kGameKey, "path"), "<none>");
  OnInstallDone(2, ctx, host);
  EXPECT_EQ(Count("status INSTALL_ERROR"), 2u);
}

TEST_F(Launcher, InstallerPackageRegistersNothingRelative) {
  // The platform client and the game as the installer put them.
  const std::string client = disk.path() + "/Zudera/Zudera.exe";
  WriteRecorder(client);
  ASSERT_TRUE(WriteRegString(kClientRegKey, "path", "\"" + client + "\""));
  WriteRecorder(disk.path() + "/Zudera/Game.exe");
  ctx.installDir.clear();

  OnInstallDone(1, ctx, host);

  EXPECT_EQ(Reg(kClientRegKey, "path"), "\"" + client + "\"");  // not overwritten
  EXPECT_EQ(Reg(kGameKey, "path"), "<none>");
  EXPECT_EQ(Reg(kGameKey, "version"), "<none>");
  EXPECT_EQ(Count("1007"), 0u);
  EXPECT_EQ(Count("1008"), 0u);
  EXPECT_TRUE(log.Has("Install succ. Installer package, the installer records the game itself."));
  // The launcher and the launch find the game through the client's key
  // (client folder + empty SilenceInstallPath + "/" + InstallName).
  EXPECT_EQ(Count("1011 4000 1 " + disk.path() + "/Zudera//Game.exe"), 1u);
  EXPECT_EQ(Count("1010 4000"), 1u);
  EXPECT_FALSE(Started(disk.path() + "/Zudera").empty());
}

TEST_F(Launcher, FailedRegistryWriteGivesOneEventWithOutcomeZero) {
  // The machine's store cannot be opened: a folder stands in its place.
  fs::create_directories(platform::RegistryStorePath());
  WriteRecorder(disk.path() + "/Game/Game.exe");
  OnInstallDone(1, ctx, host);
  const std::string dir = disk.path() + "/";
  EXPECT_EQ(Count("1007 4000 0 path " + dir + "Game/Zudera.exe"), 1u);
  EXPECT_EQ(Count("1008 4000 0 path " + dir + "Game/Game.exe"), 1u);
  EXPECT_EQ(Count("1008 4000 0 version 1.0.3"), 1u);
  EXPECT_EQ(Count("1007"), 1u);
  // Each failed write carries the error of its attempt, never 0.
  ASSERT_GE(host.errorCodes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NE(host.errorCodes[i], 0) << i;
  EXPECT_TRUE(log.Has("Install succ. Write reg Zudera path[FAILED], path[" + dir + "Game/Zudera.exe]"));
  EXPECT_TRUE(log.Has("Install succ. Write reg [FAILED], path[" + dir + "Game/Game.exe]"));
  EXPECT_TRUE(log.Has("Install succ. Write reg [FAILED], version[1.0.3]"));
  // The following steps still run: the game starts from the install folder.
  EXPECT_FALSE(Started(dir + "Game").empty());
  EXPECT_EQ(host.calls.back(), "exit 1");
}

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
  fs::current_path(disk.path());
  ASSERT_TRUE(WriteRegString(kGameKey, "path", "Game/Game.exe"));
  EXPECT_FALSE(GetGamePath(ctx, out));
  fs::current_path(before);

  // A record of another game is not used.
  ASSERT_TRUE(WriteRegString(kGameKey, "path", game));
  ctx.game.GameID = 0;
  EXPECT_FALSE(GetGamePath(ctx, out));
}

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

TEST_F(Launcher, StartGameForOtherEditionsStartsTheClientWithItsArgument) {
  ctx.edition.gameId = 3000;
  ctx.game.GameID = 3000;
  ctx.edition.clientLaunchArgument = "-LoadBexaLanch";
  ctx.installDir = disk.path() + "/";
  WriteRecorder(disk.path() + "/Game/Zudera.exe");
  EXPECT_TRUE(StartGame(ctx, host));
  EXPECT_EQ(Started(disk.path() + "/Game"),
            "argc[1]\narg[-LoadBexaLanch]\ncwd[" + disk.path() + "/Game]\nnice[19] policy[5]\nend\n");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"1010 3000", "exit 1"}));
}

TEST_F(Launcher, StartGamePrefersInstallEndNameAndKeepsItInside) {
  ctx.game.InstallEndName = "../../Launcher/run.exe";  // cleaned to Launcher/run.exe
  ctx.installDir = disk.path() + "/";
  WriteRecorder(disk.path() + "/Launcher/run.exe");
  EXPECT_TRUE(StartGame(ctx, host));
  EXPECT_FALSE(Started(disk.path() + "/Launcher").empty());
}

TEST_F(Launcher, StartGameWithNothingToLaunchStillAsksToExit) {
  ctx.installDir.clear();
  EXPECT_FALSE(StartGame(ctx, host));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"exit 1"}));

  // A path that cannot be started is a failure too, and no start is reported.
  host.calls.clear();
  ctx.installDir = disk.path() + "/";
  EXPECT_FALSE(StartGame(ctx, host));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"exit 1"}));
  EXPECT_TRUE(log.Has("Start game [FAILED]. path[" + disk.path() + "/Game/Game.exe]"));
}

TEST_F(Launcher, HousekeepingWhenInstalledAtStartUp) {
  const std::string game = disk.path() + "/Game/Game.exe";
  WriteRecorder(game);
  ASSERT_TRUE(WriteRegString(kGameKey, "path", game));
  ASSERT_TRUE(CreateDownloaderShortcut(ctx.edition));
  platform::DesktopEntry own;
  ASSERT_TRUE(platform::ReadDesktopEntry(Desktop("Auro高速下载器.desktop"), &own));
  EXPECT_EQ(own.Get("Path"), platform::ExecutableDir());
  ASSERT_TRUE(WriteRegString(kRunRegKey, "AuroDownloader.exe", "/opt/auro/AuroDownloader"));

  InstalledHousekeeping(ctx, host);

  EXPECT_FALSE(fs::exists(Desktop("Auro高速下载器.desktop")));
  EXPECT_EQ(Reg(kRunRegKey, "AuroDownloader.exe"), "<none>");
  EXPECT_TRUE(fs::exists(Desktop("Auro游戏.desktop")));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"1011 4000 1 " + game}));
  EXPECT_FALSE(fs::exists(disk.path() + "/Game/started.txt"));  // not launched

  // Not installed any more: no launcher, one log line, no event.
  host.calls.clear();
  fs::remove(game);
  InstalledHousekeeping(ctx, host);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(log.Has("Init status. Create game desktop short link [FAILED]."));
}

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
  EXPECT_EQ(InstalledGamePath(ctx), "");
}

}  // namespace
