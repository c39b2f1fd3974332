/*
 * Merges what registration wrote into the game's existing install manifest and saves it. It adds
 * each written registry value, the launcher if one was created, and the game's path, then writes
 * the manifest and enters the game in the installed list. With no readable manifest nothing
 * changes. The installed list is touched only after the manifest write succeeded.
 */
#include "install/RegistrationRecord.h"

#include "install/InstallManifest.h"
#include "install/InstalledGames.h"
#include "log/LogManager.h"

namespace {

template <typename T>
void AddOnce(std::vector<T>& list, const T& item, bool (*same)(const T&, const T&)) {
  for (T& old : list) {
    if (same(old, item)) {
      old = item;
      return;
    }
  }
  list.push_back(item);
}

bool SameValue(const ManifestValue& a, const ManifestValue& b) { return a.key == b.key && a.name == b.name; }
bool SameName(const std::string& a, const std::string& b) { return a == b; }

}  // namespace

bool RecordRegistration(const LaunchContext& ctx, const RegistrationOutcome& outcome, InstallManifest* recorded) {
  if (ctx.installDir.empty()) return false;
  const std::string path = ManifestPathFor(ctx.installDir, ctx.edition.gameId);
  InstallManifest manifest;
  std::string problem;
  if (!ReadManifest(path, manifest, &problem)) {
    AppLog("Install manifest. No manifest to complete[%s]: %s.", path.c_str(), problem.c_str());
    return false;
  }
  for (const RegistryWrite& write : outcome.writes) {
    if (!write.written) continue;
    // Platform writes go under the client's own key; all others go under the game's key.
    const std::string key = write.platformKey ? kClientRegKey : ctx.game.RegUrl;
    AddOnce(manifest.registry, ManifestValue{key, write.name, write.value}, &SameValue);
  }
  if (outcome.shortcut.created) AddOnce(manifest.launchers, ctx.game.DesktopLinkName + ".lnk", &SameName);
  const std::string gamePath = InstalledGamePath(ctx);
  // An empty path keeps whatever path the manifest already held.
  if (!gamePath.empty()) manifest.gamePath = gamePath;
  if (!WriteManifest(path, manifest)) {
    AppLog("Install manifest [FAILED]. Cannot write[%s].", path.c_str());
    return false;
  }
  if (!RecordInstalledGame(manifest.gameId, path)) {
    AppLog("Install manifest [FAILED]. Cannot record game[%d] as installed.", manifest.gameId);
    return false;
  }
  if (recorded) *recorded = manifest;
  return true;
}
