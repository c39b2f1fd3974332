// auro-cli: the whole road without a window. Start-up as the program does it,
// then the game list, the download, the installation and the launch in a
// terminal, with the operate button pressed for the player.
//
//   auro-cli [-XmlUrl:ADDRESS] [-AutoDownload:1] [-test] [-Retries:N] [-RetryPause:SECONDS]
#include <cstdio>
#include <string>
#include <vector>

#include "app/CmdLineArgs.h"
#include "app/Startup.h"
#include "engine/facade/StartupWiring.h"
#include "tools/auro-cli/ConsoleApp.h"

namespace {

class ConsoleMessageBox : public app::IMessageBox {
 public:
  void Show(const std::string& text, const std::string& title) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  }
};

int NumberOr(const CCmdLineArgs& args, const char* key, int fallback) {
  const std::string v = args.GetValue(key);
  if (v.empty()) return fallback;
  try {
    return std::stoi(v);
  } catch (...) {
    return fallback;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  CCmdLineArgs extra;
  extra.ParseArgs(std::vector<std::string>(args.begin() + 1, args.end()));
  AutoOperatorSettings settings;
  settings.maxRetries = NumberOr(extra, "Retries", settings.maxRetries);
  settings.firstPauseMs = static_cast<uint64_t>(NumberOr(extra, "RetryPause", 2)) * 1000u;

  InstallConsoleSignalHandlers();
  ConsoleMessageBox messageBox;
  app::StartupHooks hooks;
  AddCoreStartupHooks(hooks);
  hooks.runMainWindow = [&](const app::StartupValues& values, platform::SingleInstance& instance) {
    return RunConsoleWindow(values, instance, settings);
  };
  hooks.messageBox = &messageBox;
  const app::StartupResult result = app::RunStartup(args, hooks);
  if (result.exitCode == app::kExitAlreadyRunning) {
    std::fprintf(stderr, "auro-cli: another instance is running; it was asked to come forward.\n");
  }
  return result.exitCode;
}
