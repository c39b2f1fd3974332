// AuroDownloader: the program with its window. Start-up as every front end
// does it, then the main window until the road ends.
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <string>
#include <vector>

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

// Runs the main window in its own event loop until the window's quit callback ends it. It returns
// that code, or 1 when Create fails.
int RunWindow(const app::StartupValues& values, platform::SingleInstance& instance,
              QtMessageBox& messageBox) {
  QtFolderChooser folders;
  MainWindowDeps deps{GetP2SPFacade(), GetDownloadDb(), GetStatReporter(), GetGameInfo(),
                      GetEditionProfile(), messageBox, folders};
  CVarnelDlg window(deps);
  if (!window.Create()) return 1;
  // Dialogs get the window as owner only once it exists; messageBox is reset at the end because it
  // outlives the window.
  messageBox.SetOwner(&window);
  folders.SetOwner(&window);
  window.SetAutoDownload(values.autoDownload != 0);
  window.SetGameListUrlOverride(values.xmlUrl);
  window.SetTestMode(values.testMode);
  // The callback captures the window by reference, so it is cleared before the window goes out of
  // scope.
  instance.SetActivationCallback([&window] { window.RequestActivation(); });
  QEventLoop loop;
  window.OnQuit([&loop](int code) { loop.exit(code); });
  window.InitDialog();
  window.show();
  // The loop's exit code is the window's quit code.
  const int code = loop.exec();
  instance.SetActivationCallback(nullptr);
  messageBox.SetOwner(nullptr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt WebEngine needs this attribute before the QApplication is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication qtApp(argc, argv);
  // The program ends when the quit callback exits the loop, not when its last window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  const std::vector<std::string> args(argv, argv + argc);
  QtMessageBox messageBox;
  app::StartupHooks hooks;
  AddCoreStartupHooks(hooks);
  // This captures messageBox by reference; that holds because RunStartup runs and returns inside
  // main.
  hooks.runMainWindow = [&](const app::StartupValues& values, platform::SingleInstance& instance) {
    return RunWindow(values, instance, messageBox);
  };
  hooks.messageBox = &messageBox;
  hooks.askYesNo = [](const std::string& question) {
    // The box is captioned with the executable name, and No is the default, so Escape answers no.
    return QMessageBox::question(nullptr, QString::fromStdString(platform::ExecutableName()),
                                 QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  return app::RunStartup(args, hooks).exitCode;
}
