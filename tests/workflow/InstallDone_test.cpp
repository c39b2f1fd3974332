// The status machine's decisions after an installation and around the
// launch: status, statistics events and exit request, in order, over the
// real registration and a real started program.
#include "workflow/InstallDone.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "install/ShellHelpers.h"
#include "platform/MachinePaths.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/workflow/RecordingHost.h"

namespace {

using installtest::Reg;
using installtest::Started;
using installtest::WriteRecorder;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// The game's registry key, given to the record as RegUrl; Reg() reads the registered values under
// it.
constexpr const char* kGameKey = "SOFTWARE\\AuroGame";

// Each test gets its own machine root through AURO_MACHINE_ROOT, so registry store and started
// programs stay apart; root is declared before machine, which reads its path. disk is a separate
// folder used as install folder.
struct InstallDone : ::testing::Test {
  TempDir root;
  ScopedEnv machine{"AURO_MACHINE_ROOT", root.path()};
  TempDir disk;
  installtest::LogCapture log;
  workflowtest::RecordingHost host;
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
    // Given without a trailing slash; the first test shows OnInstallDone leaves it ending in "/".
    ctx.installDir = disk.path();
  }
};

// The recorded calls pin the order: the status first, then the statistics events, then the exit
// request. The events about path and version carry 1 in third place while registration works; the
// next failure case shows 0 there.
TEST_F(InstallDone, SuccessSetsTheStatusRegistersLaunchesAndAsksToExit) {
  const std::string dir = disk.path() + "/";
  WriteRecorder(dir + "Game/Game.exe");
  EXPECT_EQ(OnInstallDone(1, ctx, host), InstallDoneOutcome::kLaunched);
  EXPECT_EQ(ctx.installDir, dir);
  EXPECT_EQ(Reg(kGameKey, "path"), dir + "Game/Game.exe");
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
  // A non-empty Started() shows the recorder program really ran in the Game folder.
  EXPECT_FALSE(Started(dir + "Game").empty());
}

TEST_F(InstallDone, FailedInstallOnlySetsTheStatus) {
  OnInstallDone(0, ctx, host);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"status INSTALL_ERROR", "1006 4000"}));
  EXPECT_EQ(Reg(kGameKey, "path"), "<none>");
  OnInstallDone(2, ctx, host);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"status INSTALL_ERROR", "1006 4000",
                                                  "status INSTALL_ERROR", "1006 4000"}));
}

TEST_F(InstallDone, AGameThatCannotBeRegisteredIsAFailureThePlayerSees) {
  // The registry store cannot be written (here: a folder where its file belongs).
  std::filesystem::create_directories(platform::RegistryStorePath());
  const std::string dir = disk.path() + "/";
  WriteRecorder(dir + "Game/Game.exe");
  EXPECT_EQ(OnInstallDone(1, ctx, host), InstallDoneOutcome::kNotRegistered);
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "status INSTALLED",
                            "1005 4000",
                            "1007 4000 0 path " + dir + "Game/Zudera.exe",
                            "1008 4000 0 path " + dir + "Game/Game.exe",
                            "1008 4000 0 version 1.0.3",
                            "1011 4000 1 " + dir + "Game/Game.exe",
                            "status INSTALL_ERROR",
                        }));
  // Matched only up to errno, since the error number depends on the system.
  EXPECT_TRUE(log.Has("Install succ, but the game is not registered. Value[path] not written, errno["));
  // Not launched, no exit request; the game's files stay.
  EXPECT_TRUE(std::filesystem::exists(dir + "Game/Game.exe"));
  EXPECT_FALSE(std::filesystem::exists(dir + "Game/started.txt"));
}

TEST_F(InstallDone, LaunchReportsAStartOnlyAndAlwaysAsksToExit) {
  // For game 3000 with a launch argument the program started is Game/Zudera.exe, not the record's
  // InstallName.
  ctx.edition.gameId = 3000;
  ctx.game.GameID = 3000;
  ctx.edition.clientLaunchArgument = "-LoadBexaLanch";
  ctx.installDir = disk.path() + "/";
  WriteRecorder(disk.path() + "/Game/Zudera.exe");
  EXPECT_TRUE(LaunchGameAndExit(ctx, host));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"1010 3000", "exit 1"}));
  EXPECT_FALSE(Started(disk.path() + "/Game").empty());

  // Nothing to launch, or a path that cannot be started: no start event.
  for (const std::string& installDir : {std::string(), disk.path() + "/Other/"}) {
    // An empty install folder, or one without the game, returns false and records only the exit
    // request.
    ctx.edition.gameId = 4000;
    ctx.game.GameID = 4000;
    ctx.installDir = installDir;
    host.calls.clear();
    EXPECT_FALSE(LaunchGameAndExit(ctx, host));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"exit 1"})) << installDir;
  }
}

// Reports only when the registered path names an existing file; once the file is removed nothing
// is recorded.
TEST_F(InstallDone, InstalledAtStartUpReportsTheLauncherOnly) {
  const std::string game = disk.path() + "/Game/Game.exe";
  WriteRecorder(game);
  ASSERT_TRUE(WriteRegString(kGameKey, "path", game));
  InstalledAtStartUp(ctx, host);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"1011 4000 1 " + game}));

  host.calls.clear();
  std::filesystem::remove(game);
  InstalledAtStartUp(ctx, host);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
