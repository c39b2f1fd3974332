// The status bar's logic: it owns the edition's game from the fetched game
// list through download and installation to the launch. It holds the status,
// decides every transition and tells its view what to show. Everything runs
// on the UI thread; the unpacking worker reaches it only through posted
// messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/UiServices.h"
#include "workflow/DownloadStatus.h"
#include "workflow/QueuedInstallSink.h"
#include "workflow/StatLaunchHost.h"
#include "workflow/StatusView.h"

class IGameDownload;
class CDownloadDb;
class CStatReporter;
class CPackageInstaller;
class EditionProfile;
struct GameInfo;
struct LaunchContext;

// What the status bar works with. Everything must outlive the bar.
struct StatusWndDeps {
  IStatusView& view;
  app::IMessageQueue& queue;  // the UI thread's queue (install messages, exit request)
  IGameDownload& facade;
  CDownloadDb& db;
  CStatReporter& stats;
  GameInfo& game;  // the process-wide record; a copy is taken per operation
  const EditionProfile& edition;
  app::IMessageBox& messageBox;  // the bar's messages (captioned with the program's name)
  app::IFolderChooser& folders;  // the browse button
};

// The bar is its own launch host: the install and launch steps report the
// status, the statistics and the exit request to it.
class CStatusWnd : private CStatLaunchHost {
 public:
  explicit CStatusWnd(const StatusWndDeps& deps);
  ~CStatusWnd() override;
  CStatusWnd(const CStatusWnd&) = delete;
  CStatusWnd& operator=(const CStatusWnd&) = delete;

  // The bar's creation: the download directory is the stored one or the
  // default, the progress bar 0.
  void Create();

  void SetStatus(int status);
  int Status() const { return status_; }
  // The start-up status, once the game list has been read.
  void InitStatus();
  // The game list could not be had: when the edition's game is installed
  // (install record and registered path), the record is rebuilt from the
  // install manifest and the status becomes INSTALLED, so that the operate
  // button starts it. False (nothing changed) otherwise.
  bool InitOfflineStatus();
  // The operate button (WM_STATUS_OPERATE).
  void OnOperate();
  // The exit reminder's "keep downloading in the background": resumes the
  // download into `dir` as the continue button does. False (and
  // DOWNLOAD_ERROR with a message) when the download could not start.
  bool ResumeDownload(const std::string& dir);
  // The browse button (WM_STATUS_CHANGE_DIR): the chosen folder is used and
  // stored.
  void OnChangeDir();
  // Uses and shows `dir` as the download folder from now on (not stored).
  void SetDownloadDir(const std::string& dir);
  // The once-a-second tick.
  void UpdateProgress();
  void Install();
  void OnInstallProgress(int percent);
  // `failure` is the InstallFailure the message carries (lParam).
  void OnInstallDone(int result, int failure = 0);
  bool StartGame();
  // The installed-game look-up with the bar's game record and install folder.
  bool GetGamePath(std::string& path) const;
  // True once the game has been started in this run.
  bool GameStarted() const { return gameStarted_; }
  void UpdateTrayTip(const std::string& statusText, const std::string& speedText, int percent);

  // Handles the bar's own messages (operate, change directory, install
  // progress and done); false for any other message.
  bool HandleMessage(const app::UiMessage& message);

  // The cause of the failure the status shows (cleared by every SetStatus).
  void SetCause(const std::string& cause);
  const std::string& Cause() const { return causeText_; }

  // The installed version when the game list offers another one (the
  // operate button then updates instead of starting); empty otherwise.
  const std::string& UpdateFrom() const { return updateFrom_; }

  void SetAutoDownload(bool on) { autoDownload_ = on; }
  bool AutoDownload() const { return autoDownload_; }
  const std::string& InstallDir() const;
  int Percent() const { return percent_; }
  // What the progress bar shows: the download's or the install's percent.
  int ShownPercent() const { return shownPercent_; }
  // The folder the package is downloaded to (the directory box shows it).
  const std::string& DownloadDir() const { return downloadDir_; }
  StatusDisplay Display() const;
  // True while an unpacking worker runs.
  bool InstallBusy() const;
  // Waits for an unpacking worker (shutdown and tests).
  void WaitForInstall();

 private:
  // ILaunchHost: the statistics go to the reporter (CStatLaunchHost).
  void SetInstallStatus(bool installed) override;
  void ReportGameStart(int gameId) override;
  void RequestMainExit() override;

  int EditionGameId() const;
  bool GameBelongsToEdition(const GameInfo& game) const;
  LaunchContext MakeLaunchContext() const;
  void Redraw();
  // Shows `percent` (clamped to 0..100) on the progress bar.
  void ShowPercent(int percent);
  void ShowMessage(const std::string& text);
  void StartNewDownload();
  void ContinueDownload(const char* logFormat);
  // Starts or resumes the game download into `dir` and shows DOWNLOADING.
  // When no task could be created or started (and none is running), shows
  // DOWNLOAD_ERROR and tells the player; false then.
  bool BeginDownload(const std::string& dir, bool resume);
  // The package failed its check and was set aside: back to READY for a new
  // download, once per run; true when that was done.
  bool OfferNewDownloadOfDamagedPackage(int failure);
  // The operate button with an update offered: downloads the list's version
  // into the installed game's download folder (or installs it at once when
  // it is already there).
  void StartUpdate();

  StatusWndDeps deps_;
  // The unpacking thread posts through the sink; the installer goes first.
  CQueuedInstallSink sink_;
  std::unique_ptr<CPackageInstaller> installer_;
  int status_ = DOWNLOAD_STATUS_DOWNLOADING_XML;
  std::string sizeText_ = "0MiB/0MiB";
  std::string statusText_;
  std::string progressText_;
  std::string causeText_;
  int percent_ = 0;
  int shownPercent_ = 0;
  std::string downloadDir_;
  bool autoDownload_ = false;
  bool gameStarted_ = false;
  // A damaged package was set aside in this run and the player sent back to
  // READY for a new download: a second one ends in INSTALL_ERROR.
  bool damagedPackageSetAside_ = false;
  std::string updateFrom_;
  bool updating_ = false;
};
