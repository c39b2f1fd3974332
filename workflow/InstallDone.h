// The status machine's side of the installation's end and of the launch:
// install/ does the work and returns what it did; these decide the status,
// send the statistics events and ask the main window to exit.
#pragma once

#include "install/GameLauncher.h"
#include "workflow/LaunchHost.h"

// What the end of an installation came to.
enum class InstallDoneOutcome {
  kFailed,         // the installation failed: INSTALL_ERROR, event 1006
  kLaunched,       // installed and registered: INSTALLED, launch, exit request
  kNotRegistered,  // the files are installed but a registry value could not be
                   // written: INSTALL_ERROR (no launch, the player is to see it)
};

// Handler of WM_STATUS_INSTALL_DONE (`result` 1 = installed): the status and
// event 1005 or 1006; after a success the registration (events 1007, 1008,
// 1011) and the launch - unless a registry value could not be written: then
// INSTALL_ERROR and no launch (the game's files stay; installing again
// registers again). `ctx.installDir` gets its trailing "/" here.
InstallDoneOutcome OnInstallDone(int result, LaunchContext& ctx, ILaunchHost& host);

// Starts the game (event 1010 when it runs) and then, in every case, asks
// the main window to exit. True only when the game was started.
bool LaunchGameAndExit(const LaunchContext& ctx, ILaunchHost& host);

// Start-up found the game installed: the launcher swap (event 1011 when a
// target was found); no launch.
void InstalledAtStartUp(const LaunchContext& ctx, ILaunchHost& host);
