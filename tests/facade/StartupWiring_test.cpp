#include "engine/facade/StartupWiring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/AppPaths.h"
#include "tests/support/UiDoubles.h"
#include "engine/P2SP.h"
#include "engine/facade/P2SPFacade.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/store/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::LogCapture;

// The data folder is cached for the process, so the machine root is one
// folder for the whole process and this one test runs the failing and the
// working start-up in turn.
const testsupport::TempDir& MachineRootFolder() {
  static testsupport::TempDir root;
  return root;
}

TEST(StartupWiring, OpensTheDatabaseThenStartsTheEngine) {
  testsupport::ScopedEnv machine("AURO_MACHINE_ROOT", MachineRootFolder() / "machine");
  const std::string data = GetAppDataFolder();
  ASSERT_FALSE(data.empty());

  // A folder where the database file should be: the database step fails.
  std::filesystem::remove_all(data + "Download.db");
  std::filesystem::create_directories(data + "Download.db");
  {
    LogCapture log;
    testsupport::RecordingMessageBox box;
    app::StartupHooks hooks;
    AddCoreStartupHooks(hooks);
    bool ran = false;
    hooks.runMainWindow = [&](const app::StartupValues&, platform::SingleInstance&) {
      ran = true;
      return 0;
    };
    hooks.messageBox = &box;
    const app::StartupResult result = app::RunStartup({"auro", "/test"}, hooks);
    EXPECT_EQ(result.exitCode, app::kExitStartupFailed);
    EXPECT_FALSE(ran);
    ASSERT_EQ(box.Texts().size(), 1u);
    EXPECT_EQ(box.Texts()[0].text, "DB文件加载失败!");
    EXPECT_TRUE(log.Contains("Open sqlite db [FAILED]!"));
    EXPECT_TRUE(log.Contains("Init Database [FAILED]!"));
  }

  std::filesystem::remove(data + "Download.db");
  {
    testsupport::RecordingMessageBox box;
    app::StartupHooks hooks;
    AddCoreStartupHooks(hooks);
    bool engineRan = false;
    hooks.runMainWindow = [&](const app::StartupValues&, platform::SingleInstance&) {
      // The engine runs: a task can be created.
      engineRan = P2SP_CreateTask(0, "http://127.0.0.1:9/x.bin", (data + "x.bin").c_str()) != 0;
      return 0;
    };
    hooks.messageBox = &box;
    const app::StartupResult result = app::RunStartup({"auro"}, hooks);
    EXPECT_EQ(result.exitCode, app::kExitOk);
    EXPECT_TRUE(engineRan);
    EXPECT_TRUE(box.Texts().empty());
    EXPECT_TRUE(GetDownloadDb().IsOpen());
    EXPECT_EQ(GetDownloadDb().Path(), data + "Download.db");
    EXPECT_EQ(GetP2SPFacade().LogFolder(), data + "log/");
    EXPECT_TRUE(std::filesystem::is_directory(data + "log/"));
  }
  P2SP_Uninit();
}

}  // namespace
