// What the installation and the launch read about the game and the edition.
// Both are plain copies taken for one operation (the game record itself for
// the game), so that the unpacking thread never touches a process-wide record
// and tests can build their own.
#pragma once

#include <string>

#include "gamelist/GameInfo.h"

// The edition profile's values that installing and launching use.
struct InstallEdition {
  int gameId = 0;
  std::string clientLaunchArgument;
  std::string shortcutName;
  std::string executableName;
  std::string clientPath;  // relative to the installed game's folder, "/" separated
  bool keepPackage = true;  // the package stays in the download folder after the install
};

// True when the record is the edition's game (only then is it used).
inline bool BelongsToEdition(const GameInfo& game, const InstallEdition& edition) {
  return game.GameID == edition.gameId;
}

// Edition groups that the registration and the launch branch on.
inline bool IsDirectGameEdition(int id) { return id == 3003 || id == 3004 || id == 4000; }
inline bool IsSilentEdition(int id) { return id >= 3005 && id <= 3025; }
