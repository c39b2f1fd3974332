// The installation's edition values taken from the edition profile, copied
// for one operation so that the unpacking thread never touches a
// process-wide record (the game record is copied as it stands).
#pragma once

#include "app/EditionProfile.h"
#include "install/InstallTypes.h"
#include "workflow/PackageKeeping.h"

inline InstallEdition InstallEditionFrom(const EditionProfile& profile) {
  InstallEdition edition;
  edition.gameId = profile.GameId();
  edition.clientLaunchArgument = profile.ClientLaunchArgument();
  edition.shortcutName = profile.ShortcutName();
  edition.executableName = profile.ExecutableName();
  edition.clientPath = profile.ClientPath();
  edition.keepPackage = KeepPackageWanted(profile.RegistryKey());
  return edition;
}
