// Installing the downloaded package: unpacking a zip archive next to the
// download folder on a worker thread, or starting an installer program.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "install/InstallSink.h"
#include "install/InstallTypes.h"

// The package file: download folder + "/" + GameFileName. Empty when the
// record is not the edition's game, the folder is empty, or GameFileName is
// not a plain file name (it must not lead into another folder).
std::string PackageFilePath(const std::string& downloadDir, const GameInfo& game,
                            const InstallEdition& edition);

// The folder a zip package is unpacked into: the parent of the download
// folder, absolute, without "." or ".." steps, with a trailing "/" (for
// "/data/GameDownload" it is "/data/"). Empty when the download folder does
// not exist.
std::string InstallDirFor(const std::string& downloadDir);

// How an installation ended.
struct InstallEnd {
  bool ok = false;
  InstallFailure why = InstallFailure::kNone;
};

class CPackageInstaller {
 public:
  // `sink` receives the progress and the result; it must outlive this object.
  explicit CPackageInstaller(IInstallSink& sink);
  // Asks a running installation to stop and waits for it; a stopped
  // installation posts nothing more.
  ~CPackageInstaller();
  CPackageInstaller(const CPackageInstaller&) = delete;
  CPackageInstaller& operator=(const CPackageInstaller&) = delete;

  // Installs the package found in `downloadDir` (the directory box's text).
  // Called on the UI thread; returns at once. Every call ends with done 1 or
  // done 0 and its InstallFailure - except one made while an installation
  // still runs, which is refused (logged) and left to that one's result.
  //  - a record that is not the edition's, a missing package file, or (zip)
  //    no install folder because the download folder is gone: done 0 at once.
  //  - zip package (PackageType 0): computes the install folder (kept when
  //    the download folder is missing), then a worker thread refuses an
  //    unsafe install folder (UnsafeInstallPlace), verifies the package
  //    (GameSha256), unpacks the entries inside its root folder (ZipRootPath),
  //    writes the install manifest beside the game (ManifestPathFor) and
  //    posts progress 0, progress after chunks, progress 100 and done 1 -
  //    or done 0 when anything failed.
  //  - installer package: a worker thread verifies it, starts it (no
  //    arguments, our own working folder) and posts done 1 when it was
  //    started, done 0 otherwise.
  // A package whose hash differs is set aside (SetDamagedPackageAside).
  void Install(const std::string& downloadDir, const GameInfo& game, const InstallEdition& edition);

  // The install folder of the last zip installation (the status bar's field);
  // empty until one has computed it and for installer packages.
  const std::string& InstallDir() const { return installDir_; }
  void SetInstallDir(const std::string& dir) { installDir_ = dir; }

  // True while a worker thread has not ended.
  bool Busy() const { return running_.load(); }
  // Waits for the worker thread, if any (tests, shutdown).
  void Wait();

 private:
  // A worker's result: nothing when it was stopped (nothing more is posted).
  std::optional<InstallEnd> UnzipWorker(std::string package, std::string installDir, GameInfo game);
  std::optional<InstallEnd> InstallerWorker(std::string package, std::string sha256);
  // Nothing when the package may be used, else the installation's end.
  std::optional<InstallEnd> CheckPackage(const std::string& package, const std::string& sha256);
  // Ends a request that cannot start: done 0 with `why`.
  void Refuse(InstallFailure why);
  template <typename Work>
  void StartWorker(Work work);

  IInstallSink& sink_;
  std::string installDir_;
  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
};
