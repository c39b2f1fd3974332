// The console's commands for a game already installed: -Verify, -Repair,
// -Uninstall and -List. They run after the program's start-up (data folder,
// log, one instance, database, engine) in place of the window.
#pragma once

#include <string>

enum class GameCareCommand { kNone, kVerify, kRepair, kUninstall, kList };

struct GameCareOptions {
  GameCareCommand command = GameCareCommand::kNone;
  int gameId = 0;              // 0: the edition's game
  bool yes = false;            // -Yes: do not ask before uninstalling
  bool removePackage = false;  // -RemovePackage: the uninstall removes the package too
  bool quiet = false;
};

// Exit codes of these commands beside the program's own (see --help).
inline constexpr int kExitFaultsFound = 9;    // files missing or damaged / left faulty / left behind
inline constexpr int kExitNotInstalled = 10;  // no installed game on record, or its manifest unreadable
inline constexpr int kExitNotConfirmed = 11;  // the uninstall was not confirmed
inline constexpr int kExitRefetchFailed = 4;  // the package could not be downloaded again

int RunGameCare(const GameCareOptions& options);
