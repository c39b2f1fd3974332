// Starting an installed game when the game list cannot be had: the game
// record is rebuilt from the install manifest, the installed path comes from
// the registry store as at any start.
#pragma once

#include "gamelist/GameInfo.h"
#include "install/InstallManifest.h"

// The game record as the install knew it: id, name, version, package (file
// name, address, size, SHA-256), root folder, the game's registry key (the
// key of its recorded "path" value other than the platform client's), the
// executable's name and the launcher's name. Fields the install did not
// record stay empty.
GameInfo GameRecordFromManifest(const InstallManifest& manifest);

// When `gameId` is on the installed list and its manifest can be read, fills
// `record` from it and returns true. The caller then checks the installed
// path as usual (GetGamePath).
bool LoadInstalledGameRecord(int gameId, GameInfo& record);
