// After the installation: recording the game for the platform client,
// replacing the downloader's launcher by the game's, and starting the game.
// The same look-ups tell at start-up whether the game is installed.
//
// Every step returns what it did; the status machine (workflow/) decides the
// status, the statistics events and the exit request from that.
#pragma once

#include <string>
#include <vector>

#include "install/InstallTypes.h"

// Key of the platform client and of the entries started at log-on.
inline constexpr const char* kClientRegKey = "SOFTWARE\\Zudera";
inline constexpr const char* kRunRegKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The platform client's file name as the installation records it.
inline constexpr const char* kClientExeName = "Zudera.exe";

// What every step reads: a fresh copy of the game record, the edition's
// values and the status bar's install folder (empty after an installer
// package; OnInstallDone appends the "/" to it).
struct LaunchContext {
  GameInfo game;
  InstallEdition edition;
  std::string installDir;
};

// One registry value written after an installation: the platform client's
// key (statistics event 1007) or the game's own key (1008). `error` is the
// system's error number of a failed write.
struct RegistryWrite {
  bool platformKey = false;
  bool written = false;
  int error = 0;
  std::string name;
  std::string value;
};

// The game's launcher. `target` is empty when nothing was found to point it
// at; then nothing was tried and no event is due (else event 1011).
struct ShortcutOutcome {
  std::string target;
  bool created = false;
  int error = 0;
};

// What the registration after a successful installation did, in order.
struct RegistrationOutcome {
  std::vector<RegistryWrite> writes;
  ShortcutOutcome shortcut;
};

// The game launch: `started` only when a process runs (event 1010); `path`
// empty when nothing was found to start. The main window is to exit in
// every case.
struct LaunchOutcome {
  std::string path;
  bool started = false;
  int error = 0;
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
// by edition group.
ShortcutOutcome CreateGameShortcut(const LaunchContext& ctx, const std::string& target);

// The downloader's own launcher, to the running executable.
bool CreateDownloaderShortcut(const InstallEdition& edition);

// Start-up found the game installed: drop the downloader's launcher and its
// start-at-log-on entry, create the game's launcher. Does not launch.
ShortcutOutcome InstalledHousekeeping(const LaunchContext& ctx);

// Starts the installed game at idle priority (argv: the path, then the
// edition's client launch argument split like a command line; working
// folder: the path's folder; no shell).
LaunchOutcome StartGame(const LaunchContext& ctx);

// After a successful installation: the platform client's and the game's
// registry values, the downloader's launcher and log-on entry removed, the
// game's launcher created. Does not launch. `ctx.installDir` gets its
// trailing "/" here.
RegistrationOutcome RegisterInstalledGame(LaunchContext& ctx);
