// The console in place of the main window: runs the same road (game list,
// start-up status, download, installation, launch) in a terminal.
#pragma once

#include <string>

#include "app/Startup.h"
#include "tools/auro-cli/AutoOperator.h"

namespace platform {
class SingleInstance;
}

// What the console's command line chose beside the program's own keys.
struct ConsoleOptions {
  AutoOperatorSettings player;
  bool quiet = false;    // -q: no live line, only the result
  std::string folder;    // -Dir: the download folder (the browse button's answer)
};

// Installs the SIGINT/SIGTERM handlers that ask the console to leave.
void InstallConsoleSignalHandlers();

// Runs the console "window" until the road ends; returns the exit code:
// 0 once the game has been launched, 130 after Ctrl-C, another non-zero code
// when the road ended without a launch.
int RunConsoleWindow(const app::StartupValues& values, platform::SingleInstance& instance,
                     const ConsoleOptions& options);
