// After the installation: recording the game for the platform client,
// replacing the downloader's launcher by the game's, and starting the game.
// The same look-ups tell at start-up whether the game is installed.
#pragma once

#include <string>

#include "install/InstallTypes.h"
#include "install/LaunchHost.h"

// Key of the platform client and of the entries started at log-on.
inline constexpr const char* kClientRegKey = "SOFTWARE\\Zudera";
inline constexpr const char* kRunRegKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The platform client's file name as the installation records it.
inline constexpr const char* kClientExeName = "Zudera.exe";

// What every step reads: a fresh copy of the game record, the edition's
// values and the status bar's install folder (empty after an installer
// package; OnInstallDone appends the "/" to it).
struct LaunchContext {
  InstallGame game;
  InstallEdition edition;
  std::string installDir;
};

// The installed game's path built from the install folder, by edition group:
// 3003, 3004, 4000: dir + ZipRootPath + "/" + InstallName (dir + InstallName
// when ZipRootPath is empty); 3005-3025: empty; others: dir + ZipRootPath +
// "/" + SilenceInstallPath + "/" + InstallName. Names from the game list are
// cleaned so that they stay below the install folder. Empty when the install
// folder is empty or the record is not the edition's.
std::string InstalledGamePath(const LaunchContext& ctx);

// Installed-game look-up through the recorded values: the game key's "path",
// or else the platform client's folder + SilenceInstallPath + "/" +
// InstallName; true with `out` set when that file exists.
bool GetGamePath(const LaunchContext& ctx, std::string& out);

// Platform client look-up; empty when none is found.
std::string GetClientPath(const LaunchContext& ctx);

// The game's launcher (DesktopLinkName + ".lnk"); an empty target is chosen
// by edition group. Sends statistics event 1011 when a target was found.
bool CreateGameShortcut(const LaunchContext& ctx, ILaunchHost& host, const std::string& target);

// The downloader's own launcher, to the running executable.
bool CreateDownloaderShortcut(const InstallEdition& edition);

// Start-up found the game installed: drop the downloader's launcher and its
// start-at-log-on entry, create the game's launcher. Does not launch.
void InstalledHousekeeping(const LaunchContext& ctx, ILaunchHost& host);

// Starts the installed game at idle priority (argv: the path, then the
// edition's client launch argument split like a command line; working
// folder: the path's folder; no shell). True only when it was started. In
// every case the main window is then asked to exit.
bool StartGame(const LaunchContext& ctx, ILaunchHost& host);

// Handler of WM_STATUS_INSTALL_DONE: status and statistics; on success the
// registration, the launcher swap and the launch. `ctx.installDir` gets its
// trailing "/" here.
void OnInstallDone(int result, LaunchContext& ctx, ILaunchHost& host);
