/*
 * Reads and writes the installed-games list through a fresh registry store for each call. Record,
 * forget and look-up use the game id as the value's name. The listing scans every stored value,
 * keeps those under the list's key whose name is all digits, and sorts them by id.
 * LoadInstalledManifest chains the look-up with ReadManifest, so a caller gets one problem text
 * for either failure.
 */
#include "install/InstalledGames.h"

#include <algorithm>
#include <cstdlib>

#include "platform/RegistryStore.h"
#include "platform/Text.h"

namespace {

// Accepts only 1 to 9 decimal digits, so atoi cannot overflow an int (at most 999999999); names
// like "12a" or "-3" are skipped by the listing.
bool GameIdFromName(const std::string& name, int& id) {
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return false;
  id = std::atoi(name.c_str());
  return true;
}

}  // namespace

bool RecordInstalledGame(int gameId, const std::string& manifestPath) {
  platform::RegistryStore store;
  return store.SetString(kInstalledGamesKey, std::to_string(gameId), manifestPath);
}

bool ForgetInstalledGame(int gameId) {
  platform::RegistryStore store;
  return store.DeleteValue(kInstalledGamesKey, std::to_string(gameId));
}

std::string InstalledManifestPath(int gameId) {
  platform::RegistryStore store;
  std::string path;
  if (!store.GetString(kInstalledGamesKey, std::to_string(gameId), &path)) return {};
  return path;
}

std::vector<InstalledGame> ListInstalledGames() {
  platform::RegistryStore store;
  const std::string key = platform::RegistryStore::NormalizeKey(kInstalledGamesKey);
  std::vector<InstalledGame> games;
  for (const platform::RegistryValue& value : store.List()) {
    InstalledGame game;
    // Both keys go through NormalizeKey and are compared without regard to case, so a differently
    // written form of the list's key still matches.
    if (!platform::EqualsNoCase(platform::RegistryStore::NormalizeKey(value.key), key)) continue;
    if (!GameIdFromName(value.name, game.gameId)) continue;
    game.manifestPath = value.value;
    games.push_back(game);
  }
  std::sort(games.begin(), games.end(), [](const InstalledGame& a, const InstalledGame& b) { return a.gameId < b.gameId; });
  return games;
}

bool LoadInstalledManifest(int gameId, InstallManifest& manifest, std::string& manifestPath,
                           std::string* problem) {
  manifestPath = InstalledManifestPath(gameId);
  if (manifestPath.empty()) {
    if (problem) *problem = "not installed";
    return false;
  }
  std::string why;
  if (!ReadManifest(manifestPath, manifest, &why)) {
    if (problem) *problem = manifestPath + ": " + why;
    return false;
  }
  return true;
}
