/*
 * Rebuilds a game record from an installed game's manifest, so an installed game can start without
 * the game list. LoadInstalledGameRecord reads the manifest, checks its id, then converts it.
 */
#include "workflow/OfflineStart.h"

#include "install/GameLauncher.h"
#include "install/InstalledGames.h"
#include "log/LogManager.h"
#include "platform/Text.h"

namespace {

// Gives the part after the last '/', or the whole string when there is no slash; "a/b/" gives an
// empty string.
std::string AfterLastSlash(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

GameInfo GameRecordFromManifest(const InstallManifest& manifest) {
  GameInfo game;
  game.GameID = manifest.gameId;
  game.GameName = manifest.gameName;
  game.VersionNo = manifest.version;
  game.GameFileName = AfterLastSlash(manifest.package);
  game.DownUrl = manifest.packageUrl;
  game.GameSize = static_cast<int64_t>(manifest.packageSize);
  game.GameSha256 = manifest.packageSha256;
  game.ZipRootPath = manifest.rootFolder;
  game.InstallName = AfterLastSlash(manifest.gamePath);
  for (const ManifestValue& value : manifest.registry) {
    // Later matches overwrite earlier ones, so the last "path" value outside the client key wins.
    if (platform::EqualsNoCase(value.name, "path") && !platform::EqualsNoCase(value.key, kClientRegKey)) {
      game.RegUrl = value.key;
    }
  }
  if (!manifest.launchers.empty()) {
    std::string link = manifest.launchers.front();
    // A ".lnk" suffix is cut only when something precedes it: "Game.lnk" gives "Game", while
    // ".lnk" stays as it is.
    if (link.size() > 4 && link.compare(link.size() - 4, 4, ".lnk") == 0) link.resize(link.size() - 4);
    game.DesktopLinkName = link;
  }
  return game;
}

bool LoadInstalledGameRecord(int gameId, GameInfo& record) {
  InstallManifest manifest;
  std::string path, problem;
  if (!LoadInstalledManifest(gameId, manifest, path, &problem)) {
    AppLog("Offline start. Game[%d] has no install record: %s.", gameId, problem.c_str());
    return false;
  }
  // A manifest recording another game is refused even though it loaded.
  if (manifest.gameId != gameId) return false;
  record = GameRecordFromManifest(manifest);
  return true;
}
