// How an installation reports to the status machine.
//
// The status machine lives on the UI thread. The installation calls these
// from its own worker thread (or, for a request that cannot start, from the
// caller's), so an implementation must only hand the values over (post them
// to the UI thread's queue as WM_STATUS_INSTALL_PROGRESS and
// WM_STATUS_INSTALL_DONE) and never touch UI state directly. Calls arrive in
// order; PostInstallDone is the last call of one installation, and every
// installation that was asked for ends with it.
#pragma once

// Why an installation failed. Travels as the lParam of WM_STATUS_INSTALL_DONE
// (0 with a success).
enum class InstallFailure : int {
  kNone = 0,                // installed, or failed without a cause of its own
  kNotTheEditionsGame = 1,  // the game list's record is not the edition's game
  kNoPackage = 2,           // the package file is missing
  kNoInstallFolder = 3,     // the download folder is gone and no install folder is known
  kUnsafeFolder = 4,        // unpacking there would touch the system or the program's state
  kUnreadable = 5,          // the package could not be read
  kPackageDamaged = 6,      // its SHA-256 differs: set aside, a new download may help
  kPackageDamagedAgain = 7, // differs again with the bytes set aside before, or could not be set aside
  kUnpackFailed = 8,        // the archive is damaged or a file could not be written
  kInstallerNotStarted = 9, // the installer program could not be started
};

class IInstallSink {
 public:
  virtual ~IInstallSink() = default;

  // WM_STATUS_INSTALL_PROGRESS with wParam = percent (0..100), lParam 0.
  virtual void PostInstallProgress(int percent) = 0;
  // WM_STATUS_INSTALL_DONE with wParam 1 (ok) or 0 (failed), lParam = `why`.
  virtual void PostInstallDone(bool ok, InstallFailure why) = 0;
};
