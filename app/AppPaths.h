// The program's common data folder and the fixed names of what it keeps there.
#pragma once

#include <string>

// CommonAppDataDir() + "/AuroDownloader/" (with the trailing separator),
// built and created on the first call and cached for the process. Empty (and
// "Get common app data path [FAILED]!" logged) when the machine has no common
// application-data folder.
std::string GetAppDataFolder();

namespace app {

// Builds the folder as GetAppDataFolder() does, without the cache (tests and
// tools that change AURO_MACHINE_ROOT within one process).
std::string BuildAppDataFolder();

inline constexpr const char* kAppDataFolderName = "AuroDownloader";
inline constexpr const char* kDatabaseFileName = "Download.db";
inline constexpr const char* kGameListFileName = "GameList.xml";
inline constexpr const char* kTestGameListFileName = "GameListTest.xml";
// The application log's folder under the data folder (CLogManager::SetLogPath
// appends it itself); the doubled separator is harmless.
inline constexpr const char* kAppLogFolderName = "log//";
// The engine log's folder under the data folder.
inline constexpr const char* kEngineLogFolderName = "log/";
// The crash report: data folder + "log" + "/" + "Varnel.dmp".
inline constexpr const char* kDumpFolderName = "log";
inline constexpr const char* kDumpFileName = "Varnel.dmp";

// Full paths under GetAppDataFolder(); empty when the data folder is empty.
std::string DatabasePath();
std::string GameListPath();
std::string AppLogFolder();
std::string EngineLogFolder();
// Folder handed to InstallCrashHandler (data folder + "log", no separator).
std::string DumpFolder();
std::string DumpPath();
// Next to the executable: the local game list of test mode.
std::string TestGameListPath();

}  // namespace app
