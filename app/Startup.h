// The program's start-up sequence, shared by every front end: crash handler,
// edition, data folder and log, version line, single instance, command line,
// database, engine, then the main window. The steps that other parts provide
// come in as hooks; a hook left empty counts as done.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/UiServices.h"

namespace platform {
class SingleInstance;
}

namespace app {

// Name of the single-instance lock and of the activation request.
inline constexpr const char* kInstanceName = "AuroDownloader:{55BE0BC9-E551-4E21-8AB3-9A063396B2FE}";

// What start-up read and fixed.
struct StartupValues {
  int autoDownload = 0;        // AutoDownload (non-zero: resume by itself)
  std::string xmlUrl;          // XmlUrl without double quotes (empty: default)
  bool testMode = false;       // the key "test" was given
  std::string commandLine;     // the arguments joined by blanks
  std::string version;         // FileVersion of the own executable
  std::string appDataFolder;   // GetAppDataFolder() (may be empty)
};

struct StartupHooks {
  // The engine facade's log folder (SetLogFolder) from the data folder.
  std::function<void(const std::string& appDataFolder)> setEngineLogFolder;
  // The statistics reporter's version (SetVersion).
  std::function<void(const std::string& version)> setStatsVersion;
  // Opens the download database; false on failure.
  std::function<bool()> openDatabase;
  // Starts the download engine through the facade; false on failure.
  std::function<bool()> initEngine;
  // Runs the main window until it closes; returns the exit code. The single
  // instance is handed over so that the window can poll activation requests.
  std::function<int(const StartupValues&, platform::SingleInstance&)> runMainWindow;
  // Where start-up shows its failure boxes (none shown when null).
  IMessageBox* messageBox = nullptr;
  // Asks the user a yes/no question; true for yes. When null, nothing is
  // asked and the answer is no.
  std::function<bool(const std::string& question)> askYesNo;
};

enum StartupExitCode {
  kExitOk = 0,              // the main window's own code when it ran
  kExitStartupFailed = 1,   // database or engine could not be started
  kExitAlreadyRunning = 8,  // another instance runs and was asked to come forward (2: wrong command line)
};

struct StartupResult {
  int exitCode = kExitOk;
  StartupValues values;
};

// A damaged store file (the download database, the registry store) stops
// the program with a message that names it - unless the user agrees to move
// it aside (kept under a new name) and start with a fresh one. True when the
// program can go on.
bool CheckStoreFile(const std::string& path, const StartupHooks& hooks);

// Runs the whole sequence with the program's arguments (args[0] is the
// program itself and is not part of the command line). Writes "Exit Varnel."
// on every path.
StartupResult RunStartup(const std::vector<std::string>& args, const StartupHooks& hooks);

// Test mode as start-up stored it (the key "test").
bool IsTestMode();

}  // namespace app
