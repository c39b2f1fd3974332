// The status machine's side of the installation's end and of the launch:
// install/ does the work and returns what it did; these decide the status,
// send the statistics events and ask the main window to exit.
#pragma once

#include "install/GameLauncher.h"
#include "workflow/LaunchHost.h"

// Handler of WM_STATUS_INSTALL_DONE (`result` 1 = installed): the status and
// event 1005 or 1006; after a success the registration (events 1007, 1008,
// 1011) and the launch. `ctx.installDir` gets its trailing "/" here.
void OnInstallDone(int result, LaunchContext& ctx, ILaunchHost& host);

// Starts the game (event 1010 when it runs) and then, in every case, asks
// the main window to exit. True only when the game was started.
bool LaunchGameAndExit(const LaunchContext& ctx, ILaunchHost& host);

// Start-up found the game installed: the launcher swap (event 1011 when a
// target was found); no launch.
void InstalledAtStartUp(const LaunchContext& ctx, ILaunchHost& host);
