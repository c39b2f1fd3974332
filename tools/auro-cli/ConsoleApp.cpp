#include "tools/auro-cli/ConsoleApp.h"

#include <csignal>

#include "app/EditionProfile.h"
#include "app/PlainUiServices.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "workflow/GameListFetch.h"
#include "log/LogManager.h"
#include "platform/SingleInstance.h"
#include "platform/Tick.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tools/auro-cli/ConsoleStatusView.h"
#include "workflow/DownloadStatus.h"
#include "workflow/MainFlow.h"
#include "workflow/StatusWnd.h"
#include "workflow/WindowMessages.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int) { g_interrupted = 1; }

constexpr int kExitInterrupted = 130;
constexpr int kExitLaunchFailed = 7;

}  // namespace

void InstallConsoleSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int RunConsoleWindow(const app::StartupValues& values, platform::SingleInstance& instance,
                     const AutoOperatorSettings& settings) {
  app::PlainMessageQueue queue;
  ConsoleStatusView view;
  EditionProfile& edition = GetEditionProfile();
  CP2SPFacade& facade = GetP2SPFacade();
  CDownloadDb& db = GetDownloadDb();
  CStatReporter& stats = GetStatReporter();

  CStatusWnd bar(StatusWndDeps{view, queue, facade, db, stats, GetGameInfo(), edition});
  CGameListFetch gameList;
  MainFlowHooks hooks;
  hooks.navigateWebPage = [&] { view.PrintLine("网页: " + edition.WebPageAddress()); };
  CMainFlow flow(MainFlowDeps{queue, bar, gameList, facade, db, stats, edition}, hooks);

  view.PrintLine(edition.DisplayName() + " " + values.version);
  bar.Create();
  bar.SetAutoDownload(values.autoDownload != 0);
  flow.SetGameListUrlOverride(values.xmlUrl);
  flow.SetTestMode(values.testMode);
  flow.OnInitDialog();

  AutoOperator player(settings);
  int exitCode = -1;
  while (!flow.Quit()) {
    if (g_interrupted) {
      view.PrintLine("中断: 保存进度并退出。");
      flow.OnExit(1);
      exitCode = kExitInterrupted;
      break;
    }
    if (instance.TakeActivationRequest()) {
      AppLog("OnActiveSelfMsg");
      view.PrintLine("另一个实例请求激活本窗口。");
    }
    if (auto message = queue.PumpOnce(100)) flow.HandleMessage(*message);
    if (flow.Quit()) break;

    switch (player.Step(bar.Status(), platform::TickCount64())) {
      case AutoOperator::Action::kPress:
        queue.Post(WM_STATUS_OPERATE, 0, 0);
        break;
      case AutoOperator::Action::kGiveUp: {
        const int status = bar.Status();
        exitCode = AutoOperator::GiveUpCode(status);
        std::string why = bar.Display().statusText;
        if (!view.LastMessage().empty()) why += " " + view.LastMessage();
        view.PrintLine("放弃: " + why);
        AppLog("Console gives up. status[%d].", status);
        flow.OnExit(1);
        break;
      }
      case AutoOperator::Action::kNone:
        break;
    }
  }
  view.Finish();
  if (exitCode < 0) exitCode = bar.GameStarted() ? 0 : kExitLaunchFailed;
  if (exitCode == 0) view.PrintLine("游戏已启动。");
  return exitCode;
}
