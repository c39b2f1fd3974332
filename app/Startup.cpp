/*
 * Runs the program's start-up steps in a fixed order and turns each failure into an exit code in
 * StartupResult. Steps that other parts supply arrive as StartupHooks; an empty hook is skipped as
 * if it had succeeded, and failure boxes appear only when a message box is given. The parsed
 * command line goes into the result and, for test mode, into a process-wide flag that IsTestMode
 * reads. CheckStoreFile lets the user move a damaged store aside instead of stopping.
 */
#include "app/Startup.h"

#include <atomic>

#include "app/AppPaths.h"
#include "app/CmdLineArgs.h"
#include "app/CrashHandler.h"
#include "app/EditionProfile.h"
#include "app/UtlFileVersion.h"
#include "log/LogManager.h"
#include "platform/Language.h"
#include "platform/MachinePaths.h"
#include "platform/SingleInstance.h"
#include "platform/SqliteFileCheck.h"
#include "platform/Text.h"

namespace app {
namespace {

// Atomic, so IsTestMode can be read from threads other than the one running start-up.
std::atomic<bool> g_testMode{false};

void ShowBox(const StartupHooks& hooks, const std::string& text) {
  if (hooks.messageBox) hooks.messageBox->Show(text, platform::ExecutableName());
}

}  // namespace

bool IsTestMode() { return g_testMode.load(); }

bool CheckStoreFile(const std::string& path, const StartupHooks& hooks) {
  const platform::SqliteFileCheck check = platform::CheckSqliteFile(path);
  // Any state other than kDamaged lets start-up go on.
  if (check.state != platform::SqliteFileState::kDamaged) return true;
  AppLog("Store file[%s] is damaged: %s.", path.c_str(), check.detail.c_str());
  const std::string problem = platform::Format(platform::Tr("文件 %s 已损坏 (%s)。"), path.c_str(),
                                               check.detail.c_str());
  const std::string question =
      problem + platform::Tr("把它移到一边 (保留旧文件) 并使用一个新文件吗?");
  // Without an askYesNo hook the answer counts as no, and the program stops.
  if (!hooks.askYesNo || !hooks.askYesNo(question)) {
    AppLog("Store file[%s] kept as it is; the program stops.", path.c_str());
    ShowBox(hooks, problem + platform::Tr("程序无法继续。"));
    return false;
  }
  std::string aside;
  if (!platform::MoveSqliteFileAside(path, &aside)) {
    AppLog("Store file[%s] could not be moved aside [FAILED].", path.c_str());
    ShowBox(hooks, problem + platform::Tr("无法移动该文件, 程序无法继续。"));
    return false;
  }
  AppLog("Store file[%s] moved aside as[%s]; a fresh one is made.", path.c_str(), aside.c_str());
  return true;
}

StartupResult RunStartup(const std::vector<std::string>& args, const StartupHooks& hooks) {
  StartupResult result;
  StartupValues& values = result.values;

  // Crash handler first: everything after it may fail.
  InstallCrashHandler(GetAppDataFolder() + kDumpFolderName);

  // Selected before the version line so that the line logs this edition's game id.
  SelectEdition(kEditionGameId);

  values.appDataFolder = GetAppDataFolder();
  // With no data folder, the folder and log setup are skipped and the logs keep their default
  // location.
  if (!values.appDataFolder.empty()) {
    platform::CreateDirectories(values.appDataFolder);
    if (hooks.setEngineLogFolder) hooks.setEngineLogFolder(values.appDataFolder);
    CLogManager::Instance().SetLogPath(values.appDataFolder.c_str());
  }

  UTL::CUtlFileVersion version;
  version.ReadOwnModule();
  values.version = version.FileVersion;
  AppLog("Start Varnel. Version[%s], type[%d].", values.version.c_str(),
         GetEditionProfile().GameId());

  platform::SingleInstance instance(kInstanceName);
  // Only kAlreadyRunning ends start-up here.
  if (instance.Acquire() == platform::SingleInstance::Result::kAlreadyRunning) {
    AppLog("Already Exist a Instance!");
    instance.RequestActivation();
    AppLog("Exit Varnel.");
    result.exitCode = kExitAlreadyRunning;
    return result;
  }
  // kFailed: the lock cannot be had at all; go on as the first instance.

  // The stores are checked by the one instance that runs, before anything
  // reads them.
  for (const std::string& store : {DatabasePath(), platform::RegistryStorePath()}) {
    if (!CheckStoreFile(store, hooks)) {
      AppLog("Exit Varnel.");
      result.exitCode = kExitStartupFailed;
      return result;
    }
  }

  if (hooks.setStatsVersion) hooks.setStatsVersion(values.version);

  std::vector<std::string> cmdArgs;
  // args[0] is the program itself; for example {"prog", "-test", "-AutoDownload:1"} gives the
  // command line "-test -AutoDownload:1".
  if (args.size() > 1) cmdArgs.assign(args.begin() + 1, args.end());
  for (size_t k = 0; k < cmdArgs.size(); ++k) {
    if (k) values.commandLine.push_back(' ');
    values.commandLine += cmdArgs[k];
  }
  CCmdLineArgs cmd;
  // ParseArgs treats each element as one argument, so blanks inside an element stay in its value.
  cmd.ParseArgs(cmdArgs);
  AppLog("Start cmd line[%s]", values.commandLine.c_str());
  values.autoDownload = cmd.AutoDownload();
  values.xmlUrl = cmd.XmlUrl();
  values.testMode = cmd.TestMode();
  g_testMode.store(values.testMode);

  // Picture decoding, OLE and sockets need no start here.

  if (hooks.openDatabase && !hooks.openDatabase()) {
    AppLog("Init Database [FAILED]!");
    ShowBox(hooks, platform::Tr("DB文件加载失败!"));
    AppLog("Exit Varnel.");
    result.exitCode = kExitStartupFailed;
    return result;
  }

  if (hooks.initEngine && !hooks.initEngine()) {
    ShowBox(hooks, platform::Tr("加载RaR2UZ.dll失败!"));
    AppLog("Exit Varnel.");
    result.exitCode = kExitStartupFailed;
    return result;
  }

  // Without this hook the exit code stays kExitOk. The instance lock lives until this function
  // returns, so it is held while the window runs.
  if (hooks.runMainWindow) result.exitCode = hooks.runMainWindow(values, instance);

  AppLog("Exit Varnel.");
  return result;
}

}  // namespace app
