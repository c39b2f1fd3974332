// What the installation and the launch read about the game and the edition.
// Both are plain copies taken for one operation, so that the unpacking thread
// never touches a process-wide record and tests can build their own.
#pragma once

#include <string>

// The fields of the game record that installing, registering and launching
// use (see gamelist/GameInfo.h for their meaning).
struct InstallGame {
  int GameID = 0;
  int PackageType = 0;  // 0 = zip archive, any other value = installer program
  std::string GameFileName;
  std::string VersionNo;
  std::string RegUrl;
  std::string InstallName;
  std::string SilenceInstallPath;
  std::string ZipRootPath;
  std::string DesktopLinkName;
  std::string Icon;
  std::string InstallEndName;
  std::string GameSha256;  // hex SHA-256 of the package; empty when the list gives none
};

// The edition profile's values that installing and launching use.
struct InstallEdition {
  int gameId = 0;
  std::string clientLaunchArgument;
  std::string shortcutName;
  std::string executableName;
  std::string clientPath;  // relative to the installed game's folder, "/" separated
};

// True when the record is the edition's game (only then is it used).
inline bool BelongsToEdition(const InstallGame& game, const InstallEdition& edition) {
  return game.GameID == edition.gameId;
}

// Edition groups that the registration and the launch branch on.
inline bool IsDirectGameEdition(int id) { return id == 3003 || id == 3004 || id == 4000; }
inline bool IsSilentEdition(int id) { return id >= 3005 && id <= 3025; }
