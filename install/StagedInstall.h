// Installing a package over an installed game (an update) so that a failure
// at any point leaves the installed game as it was: the package is unpacked
// whole into a staging folder beside the game first (every entry checked),
// then each file is swapped into place with the replaced one kept aside, and
// only when every swap succeeded are the kept files dropped. A failed swap
// puts every kept file back.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "install/InstallManifest.h"
#include "install/ZipUnpacker.h"

// The staging and the set-aside folders of game `gameId` in `installDir`.
std::string StagingFolderFor(const std::string& installDir, int gameId);
std::string SetAsideFolderFor(const std::string& installDir, int gameId);

// Unpacks `package` (with `options`' root folder) through the staging folder
// into `installDir` (absolute, trailing "/"), over the game recorded in
// `installed`: its files that the new package no longer holds are removed,
// every other file of the folder (the player's own) stays. `unpacked`
// receives what the new package put in place. False (logged) when anything
// failed; the installed game is then unchanged and no staging or set-aside
// folder is left.
bool InstallThroughStaging(const std::string& package, const std::string& installDir, int gameId,
                           const InstallManifest& installed, UnpackOptions options,
                           std::vector<UnpackedEntry>& unpacked, const UnpackProgress& progress,
                           const std::atomic<bool>* stop);
