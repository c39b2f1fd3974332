// The main window's logic without a toolkit: its initialisation order, the
// game-list fetch and its 100 ms poll, the one-second tick, the exit decision
// and the exit sequence, and the registration of the running program. The
// window (or the console) pumps the UI queue and hands every message here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/UiServices.h"
#include "workflow/ExitRemindModel.h"
#include "workflow/SettingsModel.h"

class CStatusWnd;
class CGameListFetch;
class CP2SPFacade;
class CDownloadDb;
class CStatReporter;
class EditionProfile;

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
  std::function<void()> navigateWebPage;  // WM_MAIN_NAVIGATE
  // The exit reminder and the settings dialog are shown without blocking;
  // the flow keeps their models and ends them. Show gives false when the
  // dialog cannot be created (a reminder that cannot show means exit now).
  std::function<bool(CExitRemindModel&)> showExitReminder;
  std::function<void()> refreshExitReminder;  // its red message changed
  std::function<void()> closeExitReminder;
  std::function<bool(CSettingsModel&)> showSettings;
  std::function<void()> refreshSettings;
  std::function<void()> closeSettings;
  std::function<void()> minimizeWindow;  // WM_MAIN_MINIMIZE
  std::function<void()> showWindow;      // tray "显示窗口": shown restored
  std::function<void()> hideWindow;      // tray "隐藏窗口", and after ID_EXIT_MINIMIZED
  std::function<void()> restoreWindow;   // WM_MAIN_RESTORE: restored and brought forward
  std::function<void()> activateWindow;  // a second instance: shown and brought forward
  std::function<void(const std::string& tip)> setTrayTip;
  std::function<void()> removeTrayIcon;
  std::function<void(int exitCode)> quit;  // ends the window's run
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
  // The exit reminder was closed by Escape or by the system: cancel.
  void OnExitReminderDismissed();
  // The tray tip (cut to what the notification area shows).
  void SetTrayTip(const std::string& tip);

  // The open dialogs' models (null while closed).
  CExitRemindModel* ExitReminderModel() const { return reminder_.get(); }
  CSettingsModel* SettingsModel() const { return settings_.get(); }

  bool GameListReady() const { return gameListReady_; }
  bool Quit() const { return quit_; }
  int ExitCode() const { return exitCode_; }

 private:
  void DoQuit(int exitCode);
  bool DownloadCanContinue();
  void OnExitRemindOk();
  void EndExitReminder(int result);
  void OnOpenSettings();
  void OnSettingOk();
  void EndSettings();

  MainFlowDeps deps_;
  MainFlowHooks hooks_;
  std::string urlOverride_;
  bool testMode_ = false;
  bool gameListReady_ = false;
  bool reminderShowing_ = false;
  std::unique_ptr<CExitRemindModel> reminder_;
  std::unique_ptr<CSettingsModel> settings_;
  bool quit_ = false;
  int exitCode_ = 0;
};
