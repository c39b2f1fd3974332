/*
 * Downloads an installed game's package again from the manifest's address into the folder of its
 * recorded path. It polls the download until it ends, then verifies the SHA-256 when one is
 * recorded.
 */
#include "workflow/PackageRefetch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "install/PackageHash.h"
#include "log/LogManager.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

RefetchResult RefetchPackage(IGameDownload& download, GameInfo& record, const InstallManifest& manifest,
                             const std::function<void(uint64_t done, uint64_t total)>& progress,
                             const std::atomic<bool>* stop, int pollMs) {
  const size_t slash = manifest.package.rfind('/');
  // The recorded path must hold a folder and a file name: "/d/pkg.zip" splits into "/d/" and
  // "pkg.zip". No slash, or a trailing slash, gives kNoAddress.
  if (manifest.packageUrl.empty() || slash == std::string::npos || slash + 1 == manifest.package.size()) {
    AppLog("Refetch [FAILED]. The manifest of game[%d] names no package address.", manifest.gameId);
    return RefetchResult::kNoAddress;
  }
  // The record is reset first, so no field from an earlier game remains for the download to read.
  record = GameInfo{};
  record.GameID = manifest.gameId;
  record.GameName = manifest.gameName;
  record.VersionNo = manifest.version;
  record.GameFileName = manifest.package.substr(slash + 1);
  record.DownUrl = manifest.packageUrl;
  record.GameSize = static_cast<int64_t>(manifest.packageSize);
  record.GameSha256 = manifest.packageSha256;
  record.ZipRootPath = manifest.rootFolder;
  const std::string folder = manifest.package.substr(0, slash + 1);
  // A ".p2p" file next to the package marks a partial download that is to be resumed.
  const bool resume = Exists(manifest.package + ".p2p");
  AppLog("Refetch package[%s] from[%s], resume[%d].", manifest.package.c_str(), manifest.packageUrl.c_str(),
         resume ? 1 : 0);
  if (!download.StartGameDownload(folder, manifest.gameId, resume)) return RefetchResult::kNotStarted;
  for (;;) {
    // Checked before each sleep, so a stop is noticed within about one pollMs.
    if (stop && stop->load()) {
      download.StopGameDownload();
      return RefetchResult::kStopped;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    P2SP_TASK_INFO info{};
    if (!download.PollGameDownload(info)) return RefetchResult::kFailed;
    if (progress && info.fileSize != 0) progress(info.downloaded, info.fileSize);
    // A paused or stopped task counts as failed; any other state besides active keeps waiting.
    if (info.stateCode == P2SP_STATE_PAUSED || info.stateCode == P2SP_STATE_STOPPED) return RefetchResult::kFailed;
    if (info.stateCode != P2SP_STATE_ACTIVE) continue;
    if (info.endCode == P2SP_END_RUNNING) continue;
    // Only an active task whose end code is success leaves the loop; any other end code is logged
    // and fails.
    if (info.endCode != P2SP_END_SUCCESS) {
      AppLog("Refetch [FAILED]. end[%d], result[%d].", info.endCode, static_cast<int>(info.errorCode));
      return RefetchResult::kFailed;
    }
    break;
  }
  // Without a recorded hash, the fetched file is accepted without a check.
  if (!manifest.packageSha256.empty() && VerifyPackage(manifest.package, manifest.packageSha256) != PackageCheck::kMatch) {
    return RefetchResult::kDiffers;
  }
  return RefetchResult::kFetched;
}
