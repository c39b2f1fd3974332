// Downloading an installed game's package again, for a repair when the
// download folder no longer holds it: the manifest says where it came from
// and what it must be.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/facade/GameDownload.h"
#include "gamelist/GameInfo.h"
#include "install/InstallManifest.h"

enum class RefetchResult { kFetched, kNoAddress, kNotStarted, kFailed, kStopped, kDiffers };

// Fills `record` (the game record the download reads) from the manifest,
// downloads the package to its recorded place (resuming a ".p2p" left
// there), and checks it against the recorded SHA-256. `progress` (may be
// empty) gets the downloaded and total bytes about every `pollMs`;
// `stop` ends the wait early (the task is stopped, its progress kept).
RefetchResult RefetchPackage(IGameDownload& download, GameInfo& record, const InstallManifest& manifest,
                             const std::function<void(uint64_t done, uint64_t total)>& progress,
                             const std::atomic<bool>* stop = nullptr, int pollMs = 100);
