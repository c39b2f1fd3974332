// The console in place of the main window: runs the same road (game list,
// start-up status, download, installation, launch) in a terminal.
#pragma once

#include <string>

#include "app/Startup.h"
#include "tools/auro-cli/AutoOperator.h"

namespace platform {
class SingleInstance;
}

// Installs the SIGINT/SIGTERM handlers that ask the console to leave.
void InstallConsoleSignalHandlers();

// Runs the console "window" until the road ends; returns the exit code:
// 0 once the game has been launched, 130 after Ctrl-C, another non-zero code
// when the road ended without a launch.
int RunConsoleWindow(const app::StartupValues& values, platform::SingleInstance& instance,
                     const AutoOperatorSettings& settings);
