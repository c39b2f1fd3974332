/*
 * Runs one installation at a time, handing each request from the UI thread's Install call to a
 * single worker thread. Install checks a request synchronously and ends a bad one through Refuse,
 * which posts the done straight from the caller. Otherwise StartWorker runs UnzipWorker or
 * InstallerWorker; each verifies the package through CheckPackage and returns an InstallEnd, which
 * the thread posts as its last message. running_ turns away a second concurrent request. stop_,
 * set only by the destructor, makes a worker return nothing, so no done is posted. installDir_
 * outlives each call, so a zip install can reuse the last folder when the download folder is gone.
 */
#include "install/PackageInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <utility>

#include "install/DamagedPackage.h"
#include "install/EntryName.h"
#include "install/InstallManifest.h"
#include "install/InstallPlace.h"
#include "install/PackageHash.h"
#include "install/StagedInstall.h"
#include "install/ZipUnpacker.h"
#include "log/LogManager.h"
#include "platform/MachinePaths.h"
#include "platform/Process.h"
#include "platform/SignalStack.h"

namespace fs = std::filesystem;

namespace {

// Rejects anything that could step out of the download folder: empty, "." or "..", and either kind
// of slash.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Absolute(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? std::string() : absolute.lexically_normal().string();
}

// Gives the owner the right to run the downloaded installer (a download
// arrives without it); the other mode bits stay as they are.
bool MakeRunnable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Keeps the permission bits without others' write, drops the setuid, setgid and sticky bits, and
  // adds owner execute: 0666 becomes 0764.
  mode_t mode = (st.st_mode & 0777 & ~static_cast<mode_t>(S_IWOTH)) | S_IXUSR;
  // chmod is skipped when the mode already matches; because the comparison covers the 07777 bits,
  // a file carrying special bits is still rewritten.
  return (st.st_mode & 07777) == mode || ::chmod(path.c_str(), mode) == 0;
}

// The manifest of a fresh unpacking. A manifest that cannot be written does
// not undo the installation (the game is there and playable); it is logged,
// and verify and repair then have nothing to go by.
void WriteInstallManifest(const std::string& package, const std::string& installDir, const GameInfo& game,
                          const std::vector<UnpackedEntry>& unpacked, const InstallManifest* previous) {
  InstallManifest manifest;
  if (previous) {
    // What the earlier install wrote beside its files stays on record: the
    // registration after this one adds its own to it.
    manifest.registry = previous->registry;
    manifest.launchers = previous->launchers;
    manifest.logon = previous->logon;
    manifest.gamePath = previous->gamePath;
  }
  manifest.gameId = game.GameID;
  manifest.gameName = game.GameName;
  manifest.version = game.VersionNo;
  manifest.installDir = installDir;
  manifest.rootFolder = CleanEntryName(game.ZipRootPath);
  manifest.package = package;
  manifest.packageUrl = game.DownUrl;
  // Without a hash from the game list the package's own tells a repair
  // whether the package still is the installed one.
  manifest.packageSha256 = game.GameSha256.empty() ? Sha256OfFile(package) : game.GameSha256;
  struct stat st {};
  // A failed stat leaves packageSize at 0.
  if (::stat(package.c_str(), &st) == 0) manifest.packageSize = static_cast<uint64_t>(st.st_size);
  AddUnpacked(manifest, unpacked);
  const std::string path = ManifestPathFor(installDir, game.GameID);
  if (WriteManifest(path, manifest)) {
    AppLog("Install manifest written[%s], files[%zu].", path.c_str(), manifest.files.size());
  } else {
    AppLog("Install manifest [FAILED]. Cannot write[%s], errno[%d].", path.c_str(), errno);
  }
}

}  // namespace

std::string PackageFilePath(const std::string& downloadDir, const GameInfo& game,
                            const InstallEdition& edition) {
  if (!BelongsToEdition(game, edition) || downloadDir.empty()) return {};
  if (!IsPlainFileName(game.GameFileName)) {
    if (!game.GameFileName.empty()) {
      AppLog("Package file name [FAILED]. Not a plain file name: [%s].", game.GameFileName.c_str());
    }
    return {};
  }
  std::string path = downloadDir;
  platform::AppendBackslash(path);
  return path + game.GameFileName;
}

std::string InstallDirFor(const std::string& downloadDir) {
  // An absent download folder gives the empty text, which Install treats as keeping the previous
  // installDir_.
  if (!IsDirectory(downloadDir)) return {};
  std::string dir = downloadDir;
  platform::AppendBackslash(dir);
  std::string parent = Absolute(dir + "../");
  platform::AppendBackslash(parent);
  return parent;
}

CPackageInstaller::CPackageInstaller(IInstallSink& sink) : sink_(sink) {}

CPackageInstaller::~CPackageInstaller() {
  // Set before joining so that a stop-aware unpack can end early; the worker then returns nothing
  // and posts no done.
  stop_.store(true);
  Wait();
}

void CPackageInstaller::Wait() {
  if (worker_.joinable()) worker_.join();
}

template <typename Work>
void CPackageInstaller::StartWorker(Work work) {
  Wait();  // the previous worker has ended (running_ is false); reclaim its thread
  running_.store(true);
  worker_ = platform::StartThread([this, work = std::move(work)]() mutable {
    std::optional<InstallEnd> end;
    // Any exception from the work becomes a failed end with no cause of its own, so a throwing
    // worker still posts its done.
    try {
      end = work();
    } catch (const std::exception& e) {
      AppLog("Install worker [FAILED]. exception[%s].", e.what());
      end = InstallEnd{false, InstallFailure::kNone};
    } catch (...) {
      AppLog("Install worker [FAILED]. unknown exception.");
      end = InstallEnd{false, InstallFailure::kNone};
    }
    // Not running any more before the last message goes out: once the UI
    // thread has seen it, the next request must not be refused.
    running_.store(false);
    // Only an empty result, which follows a stop, skips the done message.
    if (end) sink_.PostInstallDone(end->ok, end->why);
  });
}

void CPackageInstaller::Refuse(InstallFailure why) { sink_.PostInstallDone(false, why); }

void CPackageInstaller::Install(const std::string& downloadDir, const GameInfo& game,
                                const InstallEdition& edition) {
  if (!BelongsToEdition(game, edition)) {
    AppLog("Install [FAILED]. The game list holds no game[%d].", edition.gameId);
    Refuse(InstallFailure::kNotTheEditionsGame);
    return;
  }
  // running_ is read here and set in StartWorker, both on the UI thread, so two requests cannot
  // both pass this check.
  if (running_.load()) {
    // The running installation still ends with its own result.
    AppLog("Install is still running, request ignored.");
    return;
  }
  // A refused PackageFilePath stays empty through Absolute and reaches the kNoPackage checks
  // below.
  std::string package = Absolute(PackageFilePath(downloadDir, game, edition));
  if (game.PackageType == 0) {
    AppLog("Ready to install, install type, zip package!");
    std::string dir = InstallDirFor(downloadDir);
    // An empty result keeps the folder from an earlier install or from SetInstallDir, so a deleted
    // download folder can still be installed beside it.
    if (!dir.empty()) installDir_ = dir;
    AppLog("UnzipPath:%s", installDir_.c_str());
    if (installDir_.empty()) {
      AppLog("Install [FAILED]. The download folder[%s] does not exist and no install folder is known.",
             downloadDir.c_str());
      Refuse(InstallFailure::kNoInstallFolder);
      return;
    }
    if (package.empty() || !IsRegularFile(package)) {
      AppLog("Install [FAILED]. Package file missing[%s].", package.c_str());
      Refuse(InstallFailure::kNoPackage);
      return;
    }
    // The worker gets its own copies of the package, the folder and the game record, so later
    // changes to installDir_ or to the caller's record do not reach it.
    StartWorker([this, package, dir = installDir_, game] { return UnzipWorker(package, dir, game); });
    return;
  }
  AppLog("Ready to install, install type, exe package!");
  if (package.empty() || !IsRegularFile(package)) {
    AppLog("Install exe failed! downloaded_file[%s].", package.c_str());
    Refuse(InstallFailure::kNoPackage);
    return;
  }
  StartWorker([this, package, sha = game.GameSha256] { return InstallerWorker(package, sha); });
}

std::optional<InstallEnd> CPackageInstaller::CheckPackage(const std::string& package, const std::string& sha256) {
  switch (VerifyPackage(package, sha256)) {
    case PackageCheck::kUnverified:
    case PackageCheck::kMatch:
      return std::nullopt;
    case PackageCheck::kUnreadable:
      return InstallEnd{false, InstallFailure::kUnreadable};
    case PackageCheck::kMismatch:
      break;
  }
  // Checking the same file again would fail the same way for ever.
  return InstallEnd{false, SetDamagedPackageAside(package) == SetAsideOutcome::kMoved
                               ? InstallFailure::kPackageDamaged
                               : InstallFailure::kPackageDamagedAgain};
}

std::optional<InstallEnd> CPackageInstaller::UnzipWorker(std::string package, std::string installDir,
                                                         GameInfo game) {
  const std::string& sha256 = game.GameSha256;
  const std::string& rootFolder = game.ZipRootPath;
  AppLog("Start unzip[%s], dest[%s]", package.c_str(), installDir.c_str());
  // An empty folder maps to kNoInstallFolder and an empty package to kNoPackage, the same causes
  // Install gives for its refusals.
  if (package.empty() || installDir.empty()) {
    AppLog("Unzip [FAILED]. Path Invalid.");
    return InstallEnd{false, package.empty() ? InstallFailure::kNoPackage : InstallFailure::kNoInstallFolder};
  }
  // Checked before the folder is created, so an unsafe target is never made.
  const std::string unsafe = UnsafeInstallPlace(installDir, rootFolder);
  if (!unsafe.empty()) {
    AppLog("Unzip [FAILED]. Unsafe install folder[%s]: %s.", installDir.c_str(), unsafe.c_str());
    return InstallEnd{false, InstallFailure::kUnsafeFolder};
  }
  if (!platform::CreateDirectories(installDir)) {
    AppLog("Unzip [FAILED]. Cannot create folder[%s].", installDir.c_str());
    return InstallEnd{false, InstallFailure::kUnpackFailed};
  }
  // Progress 0 goes out before verification, so the UI shows the installation while the hash is
  // being computed.
  sink_.PostInstallProgress(0);
  // The trailing slash makes this text the same as a manifest's installDir, which the update test
  // below compares with.
  platform::AppendBackslash(installDir);
  if (std::optional<InstallEnd> refused = CheckPackage(package, sha256)) return refused;
  int last = 0;
  // last starts at 0 to match the progress already posted, so a first report of 0 is dropped; last
  // is captured by reference and the callback is used only within this call.
  UnpackProgress progress = [this, &last](int percent) {
    if (percent == last) return;  // the bar would show the same; spare the UI queue
    last = percent;
    sink_.PostInstallProgress(percent);
  };
  UnpackOptions options;
  options.rootFolder = rootFolder;
  std::vector<UnpackedEntry> unpacked;
  options.unpacked = &unpacked;
  // Over a recorded install (an update) the package goes through a staging
  // folder: a failure then leaves the installed game as it was.
  InstallManifest installed;
  // An update needs a readable manifest for the same game and the same folder text; a manifest
  // recorded for another folder leads to a plain unpack over it.
  const bool update = ReadManifest(ManifestPathFor(installDir, game.GameID), installed) &&
                      installed.gameId == game.GameID && installed.installDir == installDir;
  bool ok = false;
  if (update) {
    AppLog("Install over version[%s] through a staging folder, new version[%s].", installed.version.c_str(),
           game.VersionNo.c_str());
    ok = InstallThroughStaging(package, installDir, game.GameID, installed, options, unpacked, progress, &stop_);
  } else {
    ok = UnpackZip(package, installDir, progress, &stop_, options);
  }
  // A stop wins over the outcome: even a finished unpack then posts nothing and writes no
  // manifest.
  if (stop_.load()) {
    AppLog("Unzip stopped before the end[%s].", package.c_str());
    return std::nullopt;
  }
  if (!ok) {
    AppLog("Unzip [FAILED]. package[%s], dest[%s].", package.c_str(), installDir.c_str());
    return InstallEnd{false, InstallFailure::kUnpackFailed};
  }
  AppLog("Unzip done. package[%s], dest[%s].", package.c_str(), installDir.c_str());
  // Written only after a successful unpack; its failure does not change the done 1 posted below.
  WriteInstallManifest(package, installDir, game, unpacked, update ? &installed : nullptr);
  sink_.PostInstallProgress(100);
  return InstallEnd{true, InstallFailure::kNone};
}

std::optional<InstallEnd> CPackageInstaller::InstallerWorker(std::string package, std::string sha256) {
  if (!sha256.empty()) sink_.PostInstallProgress(0);  // checking takes a while: show "installing"
  if (std::optional<InstallEnd> refused = CheckPackage(package, sha256)) return refused;
  pid_t pid = -1;
  if (MakeRunnable(package)) {
    pid = platform::SpawnProcess({package});
  } else {
    AppLog("Install exe [FAILED]. Cannot make it runnable[%s], errno[%d].", package.c_str(), errno);
  }
  // A pid of 0 or below counts as not started; the id is only logged, and nothing waits for the
  // installer to finish.
  int id = pid > 0 ? static_cast<int>(pid) : 0;
  AppLog("Start to install exe package, setup process id[%d].", id);
  return InstallEnd{id != 0, id != 0 ? InstallFailure::kNone : InstallFailure::kInstallerNotStarted};
}
