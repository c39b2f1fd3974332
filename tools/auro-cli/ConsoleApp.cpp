/*
 * Runs the download road in a terminal. One ConsoleStatusView serves as the bar's view, message
 * box and folder chooser, and CStatusWnd and CMainFlow are built over the shared facade, database,
 * reporter and edition. The loop handles queued messages and lets an AutoOperator press the
 * operate button by posting WM_STATUS_OPERATE. Signals only set a flag that the loop polls, and
 * the exit code comes from the interrupt, a give-up, or whether the game was started.
 */
#include "tools/auro-cli/ConsoleApp.h"

#include <csignal>

#include "app/AppPaths.h"
#include "app/EditionProfile.h"
#include "app/PlainUiServices.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "workflow/GameListFetch.h"
#include "log/LogManager.h"
#include "platform/Language.h"
#include "platform/SingleInstance.h"
#include "platform/Text.h"
#include "platform/Tick.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tools/auro-cli/ConsoleStatusView.h"
#include "workflow/DownloadStatus.h"
#include "workflow/MainFlow.h"
#include "workflow/StatusWnd.h"
#include "workflow/WindowMessages.h"

namespace {

// A signal handler only writes this flag, and the loop reads it on each pass.
volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int) { g_interrupted = 1; }

constexpr int kExitInterrupted = 130;

std::string Tr(const char* chinese) { return platform::Tr(chinese); }
constexpr int kExitLaunchFailed = 7;

}  // namespace

void InstallConsoleSignalHandlers() {
  // The struct is zero-initialised, so no sigaction flags are set and no signals are blocked
  // during the handler.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int RunConsoleWindow(const app::StartupValues& values, platform::SingleInstance& instance,
                     const ConsoleOptions& options) {
  app::PlainMessageQueue queue;
  ConsoleStatusView view(stdout, options.quiet);
  // Whatever -Dir gave is what the view answers when the bar asks for a folder.
  view.SetChosenFolder(options.folder);
  // Lines that only tell what goes on; quiet mode leaves them out.
  auto say = [&](const std::string& text) {
    if (!options.quiet) view.PrintLine(text);
  };
  EditionProfile& edition = GetEditionProfile();
  CP2SPFacade& facade = GetP2SPFacade();
  CDownloadDb& db = GetDownloadDb();
  CStatReporter& stats = GetStatReporter();

  CStatusWnd bar(StatusWndDeps{view, queue, facade, db, stats, GetGameInfo(), edition, view, view});
  CGameListFetch gameList;
  MainFlowHooks hooks;
  hooks.navigateWebPage = [&] { say(Tr("网页: ") + edition.WebPageAddress()); };
  CMainFlow flow(MainFlowDeps{queue, bar, gameList, facade, db, stats, edition}, hooks);

  say(edition.DisplayName() + " " + values.version);
  bar.Create();
  // -Dir: the browse button, pressed once before the start-up status looks
  // at the folder.
  if (!options.folder.empty()) bar.OnChangeDir();
  bar.SetAutoDownload(values.autoDownload != 0);
  flow.SetGameListUrlOverride(values.xmlUrl);
  flow.SetTestMode(values.testMode);
  flow.OnInitDialog();

  AutoOperator player(options.player);
  int exitCode = -1;
  bool updateTold = false;
  while (!flow.Quit()) {
    // The update notice is printed once, the first time UpdateFrom is non-empty.
    if (!updateTold && !bar.UpdateFrom().empty()) {
      updateTold = true;
      say(platform::Format(Tr("更新: 已安装 %s, 游戏列表中是 %s, 现在更新。").c_str(), bar.UpdateFrom().c_str(),
                           GetGameInfo().VersionNo.c_str()));
    }
    if (g_interrupted) {
      view.PrintLine(Tr("中断: 保存进度并退出。"));
      // OnExit runs before the loop is left so that the flow can save its progress, then the exit
      // code is set to 130.
      flow.OnExit(1);
      exitCode = kExitInterrupted;
      break;
    }
    if (instance.TakeActivationRequest()) {
      AppLog("OnActiveSelfMsg");
      say(Tr("另一个实例请求激活本窗口。"));
    }
    // At most one message is handled per pass, then Quit is checked again so that the player does
    // not act once the flow has ended.
    if (auto message = queue.PumpOnce(100)) flow.HandleMessage(*message);
    if (flow.Quit()) break;

    switch (player.Step(bar.Status(), platform::TickCount64())) {
      case AutoOperator::Action::kPress:
        // The press goes through the queue as the button's message, so the flow handles it like a
        // click.
        queue.Post(WM_STATUS_OPERATE, 0, 0);
        break;
      case AutoOperator::Action::kGiveUp: {
        const int status = bar.Status();
        exitCode = AutoOperator::GiveUpCode(status);
        std::string why = bar.Display().statusText;
        // The cause line said why already; a message box of an earlier step
        // would only mislead.
        if (bar.Cause().empty() && !view.LastMessage().empty()) why += " " + view.LastMessage();
        view.PrintLine(Tr("放弃: ") + why);
        if (status == DOWNLOAD_STATUS_READY && options.folder.empty()) {
          view.PrintLine(Tr("可以用 -Dir:目录 选择另一个下载目录。"));
        }
        view.PrintLine(Tr("日志: ") + app::EngineLogFolder());
        AppLog("Console gives up. status[%d].", status);
        // Only the exit is requested here: the loop keeps running until flow.Quit() and the exit
        // code stays the give-up code.
        flow.OnExit(1);
        break;
      }
      case AutoOperator::Action::kNone:
        break;
    }
  }
  view.Finish();
  // When the loop ended without an interrupt or a give-up, the code is 0 if the game started and 7
  // otherwise.
  if (exitCode < 0) exitCode = bar.GameStarted() ? 0 : kExitLaunchFailed;
  if (exitCode == 0) view.PrintLine(Tr("游戏已启动。"));
  return exitCode;
}
