/*
 * Builds the program's data folder under the machine's common application-data folder and derives
 * from it every stored file and log folder path. GetAppDataFolder builds the folder once and
 * caches it for the process. Each helper goes through UnderDataFolder, so an empty data folder
 * gives an empty path rather than a relative one. TestGameListPath is based on the executable's
 * folder instead.
 */
#include "app/AppPaths.h"

#include "log/LogManager.h"
#include "platform/MachinePaths.h"

namespace app {

std::string BuildAppDataFolder() {
  const std::string common = platform::CommonAppDataDir();
  if (common.empty()) {
    AppLog("Get common app data path [FAILED]!");
    return {};
  }
  std::string folder = common;
  platform::AppendBackslash(folder);
  folder += kAppDataFolderName;
  folder += "/";
  platform::CreateDirectories(folder);  // a failure shows when a file cannot be made
  return folder;
}

namespace {
std::string UnderDataFolder(const char* name) {
  const std::string folder = GetAppDataFolder();
  // An empty data folder stays empty, so no path falls back to the working folder.
  return folder.empty() ? std::string() : folder + name;
}
}  // namespace

std::string DatabasePath() { return UnderDataFolder(kDatabaseFileName); }
std::string GameListPath() { return UnderDataFolder(kGameListFileName); }
std::string AppLogFolder() { return UnderDataFolder(kAppLogFolderName); }
std::string EngineLogFolder() { return UnderDataFolder(kEngineLogFolderName); }
std::string DumpFolder() { return UnderDataFolder(kDumpFolderName); }
std::string DumpPath() {
  const std::string folder = DumpFolder();
  return folder.empty() ? std::string() : folder + "/" + kDumpFileName;
}
std::string TestGameListPath() { return platform::ExecutableDir() + kTestGameListFileName; }

}  // namespace app

std::string GetAppDataFolder() {
  // A function-local static: built on the first call and kept for the process, so later changes to
  // the machine root are not seen here.
  static const std::string folder = app::BuildAppDataFolder();
  return folder;
}
