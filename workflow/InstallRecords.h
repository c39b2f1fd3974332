// The installation's inputs taken from the application's records: the game
// list's GameInfo and the edition profile, copied for one operation so that
// the unpacking thread never touches a process-wide record.
#pragma once

#include "app/EditionProfile.h"
#include "gamelist/GameInfo.h"
#include "install/InstallTypes.h"

inline InstallGame InstallGameFrom(const GameInfo& info) {
  InstallGame game;
  game.GameID = info.GameID;
  game.PackageType = info.PackageType;
  game.GameFileName = info.GameFileName;
  game.VersionNo = info.VersionNo;
  game.RegUrl = info.RegUrl;
  game.InstallName = info.InstallName;
  game.SilenceInstallPath = info.SilenceInstallPath;
  game.ZipRootPath = info.ZipRootPath;
  game.DesktopLinkName = info.DesktopLinkName;
  game.Icon = info.Icon;
  game.InstallEndName = info.InstallEndName;
  game.GameSha256 = info.GameSha256;
  return game;
}

inline InstallEdition InstallEditionFrom(const EditionProfile& profile) {
  InstallEdition edition;
  edition.gameId = profile.GameId();
  edition.clientLaunchArgument = profile.ClientLaunchArgument();
  edition.shortcutName = profile.ShortcutName();
  edition.executableName = profile.ExecutableName();
  edition.clientPath = profile.ClientPath();
  return edition;
}
