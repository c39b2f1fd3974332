// Taking the installation's inputs from the process-wide records: the game
// list's GameInfo and the edition profile. Header-only, so that the install
// library itself stays free of the application's records; whoever calls
// these links auro_app (and auro_stats for CStatLaunchHost).
//
// How the status bar uses the installation:
//   CQueuedInstallSink sink(queue);          // lives as long as the bar
//   CPackageInstaller installer(sink);
//   Install:  installer.Install(directoryBoxText, InstallGameFrom(GetGameInfo()),
//                               InstallEditionFrom(GetEditionProfile()));
//   WM_STATUS_INSTALL_DONE:  LaunchContext ctx = CurrentLaunchContext(installer.InstallDir());
//                            OnInstallDone(wParam, ctx, host);
//                            installer.SetInstallDir(ctx.installDir);
//   start-up:  GetGamePath / InstalledHousekeeping / CreateDownloaderShortcut;
//   operate in INSTALLED:  StartGame(CurrentLaunchContext(installer.InstallDir()), host).
#pragma once

#include "app/EditionProfile.h"
#include "app/UiServices.h"
#include "gamelist/GameInfo.h"
#include "install/GameLauncher.h"
#include "install/InstallSink.h"
#include "install/InstallTypes.h"
#include "install/LaunchHost.h"
#include "stats/StatReporter.h"
#include "workflow/WindowMessages.h"

inline InstallGame InstallGameFrom(const GameInfo& info) {
  InstallGame game;
  game.GameID = info.GameID;
  game.PackageType = info.PackageType;
  game.GameFileName = info.GameFileName;
  game.VersionNo = info.VersionNo;
  game.RegUrl = info.RegUrl;
  game.InstallName = info.InstallName;
  game.SilenceInstallPath = info.SilenceInstallPath;
  game.ZipRootPath = info.ZipRootPath;
  game.DesktopLinkName = info.DesktopLinkName;
  game.Icon = info.Icon;
  game.InstallEndName = info.InstallEndName;
  game.GameSha256 = info.GameSha256;
  return game;
}

inline InstallEdition InstallEditionFrom(const EditionProfile& profile) {
  InstallEdition edition;
  edition.gameId = profile.GameId();
  edition.clientLaunchArgument = profile.ClientLaunchArgument();
  edition.shortcutName = profile.ShortcutName();
  edition.executableName = profile.ExecutableName();
  edition.clientPath = profile.ClientPath();
  return edition;
}

// The current game record and edition with the status bar's install folder;
// take a fresh one for every operation.
inline LaunchContext CurrentLaunchContext(const std::string& installDir) {
  LaunchContext ctx;
  ctx.game = InstallGameFrom(GetGameInfo());
  ctx.edition = InstallEditionFrom(GetEditionProfile());
  ctx.installDir = installDir;
  return ctx;
}

// The unpacking thread's messages posted to the UI thread's queue, as the
// status bar receives them: WM_STATUS_INSTALL_PROGRESS (wParam = percent)
// and WM_STATUS_INSTALL_DONE (wParam 1 or 0), lParam 0.
class CQueuedInstallSink : public IInstallSink {
 public:
  explicit CQueuedInstallSink(app::IMessageQueue& queue) : queue_(queue) {}
  void PostInstallProgress(int percent) override { queue_.Post(WM_STATUS_INSTALL_PROGRESS, percent, 0); }
  void PostInstallDone(bool ok) override { queue_.Post(WM_STATUS_INSTALL_DONE, ok ? 1 : 0, 0); }

 private:
  app::IMessageQueue& queue_;
};

// The statistics half of ILaunchHost, sent through a CStatReporter; the
// status bar adds SetInstallStatus and RequestMainExit.
class CStatLaunchHost : public ILaunchHost {
 public:
  explicit CStatLaunchHost(CStatReporter& reporter) : reporter_(reporter) {}

  void ReportInstallDone(int gameId) override { reporter_.ReportInstallDone(gameId); }
  void ReportInstallFailed(int gameId) override { reporter_.ReportInstallFailed(gameId); }
  void ReportPlatformRegistry(int gameId, int written, int error, const std::string& valueName,
                              const std::string& value) override {
    reporter_.ReportPlatformRegistry(gameId, written, error, valueName, value);
  }
  void ReportGameRegistry(int gameId, int written, int error, const std::string& valueName,
                          const std::string& value) override {
    reporter_.ReportGameRegistry(gameId, written, error, valueName, value);
  }
  void ReportGameStart(int gameId) override { reporter_.ReportGameStart(gameId); }
  void ReportShortcut(int gameId, int created, int error, const std::string& target) override {
    reporter_.ReportShortcut(gameId, created, error, target);
  }

 private:
  CStatReporter& reporter_;
};
