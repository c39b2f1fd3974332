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
#include "install/InstallSink.h"
#include "install/LaunchHost.h"
#include "workflow/DownloadStatus.h"
#include "workflow/StatusView.h"

class CP2SPFacade;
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
  CP2SPFacade& facade;
  CDownloadDb& db;
  CStatReporter& stats;
  GameInfo& game;  // the process-wide record; a copy is taken per operation
  const EditionProfile& edition;
};

class CStatusWnd : public IInstallSink, public ILaunchHost {
 public:
  explicit CStatusWnd(const StatusWndDeps& deps);
  ~CStatusWnd() override;
  CStatusWnd(const CStatusWnd&) = delete;
  CStatusWnd& operator=(const CStatusWnd&) = delete;

  // The bar's creation: the directory box gets the stored directory or the
  // default, the progress bar 0.
  void Create();

  void SetStatus(int status);
  int Status() const { return status_; }
  // The start-up status, once the game list has been read.
  void InitStatus();
  // The operate button (WM_STATUS_OPERATE).
  void OnOperate();
  // The browse button (WM_STATUS_CHANGE_DIR).
  void OnChangeDir();
  // The once-a-second tick.
  void UpdateProgress();
  void Install();
  void OnInstallProgress(int percent);
  void OnInstallDone(int result);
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

  void SetAutoDownload(bool on) { autoDownload_ = on; }
  bool AutoDownload() const { return autoDownload_; }
  const std::string& InstallDir() const;
  int Percent() const { return percent_; }
  StatusDisplay Display() const;
  // True while an unpacking worker runs.
  bool InstallBusy() const;
  // Waits for an unpacking worker (shutdown and tests).
  void WaitForInstall();

  // IInstallSink: called on the unpacking thread; posts to the UI queue.
  void PostInstallProgress(int percent) override;
  void PostInstallDone(bool ok) override;

  // ILaunchHost: called by the registration and the launch.
  void SetInstallStatus(bool installed) override;
  void ReportInstallDone(int gameId) override;
  void ReportInstallFailed(int gameId) override;
  void ReportPlatformRegistry(int gameId, int written, int error, const std::string& valueName,
                              const std::string& value) override;
  void ReportGameRegistry(int gameId, int written, int error, const std::string& valueName,
                          const std::string& value) override;
  void ReportGameStart(int gameId) override;
  void ReportShortcut(int gameId, int created, int error, const std::string& target) override;
  void RequestMainExit() override;

 private:
  int EditionGameId() const;
  bool GameBelongsToEdition(const GameInfo& game) const;
  LaunchContext MakeLaunchContext() const;
  void Redraw();
  void StartNewDownload();
  void ContinueDownload(const char* logFormat);

  StatusWndDeps deps_;
  std::unique_ptr<CPackageInstaller> installer_;
  int status_ = DOWNLOAD_STATUS_DOWNLOADING_XML;
  std::string sizeText_ = "0MiB/0MiB";
  std::string statusText_;
  std::string progressText_;
  std::string causeText_;
  int percent_ = 0;
  bool autoDownload_ = false;
  bool gameStarted_ = false;
};
