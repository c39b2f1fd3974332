// The main window's logic without a toolkit: its initialisation order, the
// game-list fetch and its 100 ms poll, the one-second tick, the exit decision
// and the exit sequence, and the registration of the running program. The
// window (or the console) pumps the UI queue and hands every message here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/UiServices.h"

class CStatusWnd;
class CGameListFetch;
class CP2SPFacade;
class CDownloadDb;
class CStatReporter;
class EditionProfile;

// The exit reminder's answers.
enum ExitRemindResult { ID_EXIT_OK = 0, ID_EXIT_CANCEL = 1, ID_EXIT_MINIMIZED = 2 };

struct MainFlowDeps {
  app::IMessageQueue& queue;
  CStatusWnd& statusBar;
  CGameListFetch& gameList;
  CP2SPFacade& facade;
  CDownloadDb& db;
  CStatReporter& stats;
  const EditionProfile& edition;
};

// What only a window can do; each may be left empty.
struct MainFlowHooks {
  std::function<void()> navigateWebPage;            // WM_MAIN_NAVIGATE
  std::function<int()> runExitReminder;             // ExitRemindResult; empty: ID_EXIT_OK
  std::function<void()> hideWindow;                 // after ID_EXIT_MINIMIZED
  std::function<void()> removeTrayIcon;
  std::function<void(int exitCode)> quit;           // ends the modal run
};

class CMainFlow {
 public:
  CMainFlow(const MainFlowDeps& deps, MainFlowHooks hooks);

  void SetGameListUrlOverride(const std::string& url) { urlOverride_ = url; }
  void SetTestMode(bool on) { testMode_ = on; }

  // The dialog's initialisation: posts the page request, the game-list
  // request, shows the list status, starts the tick and posts the registry
  // write, in this order.
  void OnInitDialog();
  // Handles the main window's messages and timers, and hands the bar's own
  // messages to the status bar. False for anything else.
  bool HandleMessage(const app::UiMessage& message);

  void OnLoadGameList();
  void OnGameListTimer();
  // The fetch has ended: hands over to the start-up status, or shows the
  // list error.
  void OnGameListOutcome(bool loaded);
  // The exit decision (wParam 0: may ask; 1: exit without asking).
  void OnExit(int64_t wParam);
  void ExitSequence();
  void WriteRunningProgramToRegistry();

  bool GameListReady() const { return gameListReady_; }
  bool Quit() const { return quit_; }
  int ExitCode() const { return exitCode_; }

 private:
  void DoQuit(int exitCode);
  bool DownloadCanContinue();

  MainFlowDeps deps_;
  MainFlowHooks hooks_;
  std::string urlOverride_;
  bool testMode_ = false;
  bool gameListReady_ = false;
  bool reminderShowing_ = false;
  bool quit_ = false;
  int exitCode_ = 0;
};
