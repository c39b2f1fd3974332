// AuroDownloader: the program with its window. Start-up as every front end
// does it, then the main window until the road ends.
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <cstdio>
#include <string>
#include <vector>

#include "app/OptionCheck.h"
#include "app/Startup.h"
#include "engine/facade/P2SPFacade.h"
#include "engine/facade/StartupWiring.h"
#include "gamelist/GameInfo.h"
#include "platform/MachinePaths.h"
#include "platform/SingleInstance.h"
#include "app/EditionProfile.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "ui/QtDialogServices.h"
#include "ui/VarnelDlg.h"

namespace {

int RunWindow(const app::StartupValues& values, platform::SingleInstance& instance,
              QtMessageBox& messageBox) {
  QtFolderChooser folders;
  MainWindowDeps deps{GetP2SPFacade(), GetDownloadDb(), GetStatReporter(), GetGameInfo(),
                      GetEditionProfile(), messageBox, folders};
  CVarnelDlg window(deps);
  if (!window.Create()) return 1;
  messageBox.SetOwner(&window);
  folders.SetOwner(&window);
  window.SetAutoDownload(values.autoDownload != 0);
  window.SetGameListUrlOverride(values.xmlUrl);
  window.SetTestMode(values.testMode);
  instance.SetActivationCallback([&window] { window.RequestActivation(); });
  QEventLoop loop;
  window.OnQuit([&loop](int code) { loop.exit(code); });
  window.InitDialog();
  window.show();
  const int code = loop.exec();
  instance.SetActivationCallback(nullptr);
  messageBox.SetOwner(nullptr);
  return code;
}

constexpr const char* kUsage =
    "usage: AuroDownloader [options]\n"
    "\n"
    "The downloader's window: fetches the game list, downloads the game when the\n"
    "operate button is pressed, installs, registers and starts it. Keys start\n"
    "with '-' or '/', a value follows ':', letter case does not matter.\n"
    "\n"
    "options:\n"
    "  -XmlUrl:ADDRESS     fetch the game list from ADDRESS instead of the default\n"
    "  -AutoDownload:1     resume an unfinished download at once (as at log-on)\n"
    "  -test               read the game list GameListTest.xml beside the program\n"
    "  -h, --help          this text\n"
    "  --version           the program's version\n"
    "Qt's own options (-platform, -style, ...) are taken as well.\n"
    "\n"
    "exit codes:\n"
    "  0    the window was closed (or the game started)\n"
    "  1    start-up failed (database, a damaged store file kept, or download engine)\n"
    "  2    wrong command line\n"
    "  8    another instance runs; it was asked to come forward\n";

const std::vector<std::string> kKnownKeys = {"XmlUrl", "AutoDownload", "test", "h"};

// Help and version need no display; answered before the toolkit starts.
// -1 when the program is to go on.
int AnswerBeforeTheWindow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h" || a == "/h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("AuroDownloader %s\n", AURO_VERSION);
      return 0;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int answered = AnswerBeforeTheWindow(argc, argv); answered >= 0) return answered;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication qtApp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt has taken its own options out of argv by now.
  const std::vector<std::string> args(argv, argv + argc);
  const std::string problem =
      CommandLineProblem(std::vector<std::string>(args.begin() + 1, args.end()), kKnownKeys);
  if (!problem.empty()) {
    std::fprintf(stderr, "AuroDownloader: %s\nTry 'AuroDownloader --help'.\n", problem.c_str());
    return 2;
  }
  QtMessageBox messageBox;
  app::StartupHooks hooks;
  AddCoreStartupHooks(hooks);
  hooks.runMainWindow = [&](const app::StartupValues& values, platform::SingleInstance& instance) {
    return RunWindow(values, instance, messageBox);
  };
  hooks.messageBox = &messageBox;
  hooks.askYesNo = [](const std::string& question) {
    return QMessageBox::question(nullptr, QString::fromStdString(platform::ExecutableName()),
                                 QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  return app::RunStartup(args, hooks).exitCode;
}
