/*
 * Drives the main window from UI messages. Start-up posts the page, list and registry requests and
 * starts the one-second tick, and the game-list timer polls the fetch until it ends. An exit
 * request either quits at once, runs the exit sequence, or opens the exit reminder. The reminder
 * and settings dialogs exist here as owned models between their show hook and their End call, so a
 * second open is ignored while one exists. Every window-only action goes through an optional hook,
 * and each use checks the hook first.
 */
#include "workflow/MainFlow.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/EditionProfile.h"
#include "app/UtlFileVersion.h"
#include "engine/facade/P2SPFacade.h"
#include "workflow/GameListFetch.h"
#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/MachinePaths.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "workflow/DownloadStatus.h"
#include "workflow/StatusWnd.h"
#include "workflow/TextCut.h"
#include "workflow/WindowMessages.h"

// deps_ holds references, so the queue, bar, fetch, facade, database, reporter and profile must
// outlive this flow.
CMainFlow::CMainFlow(const MainFlowDeps& deps, MainFlowHooks hooks)
    : deps_(deps), hooks_(std::move(hooks)) {}

void CMainFlow::OnInitDialog() {
  deps_.queue.Post(WM_MAIN_NAVIGATE, 0, 0);
  deps_.queue.Post(WM_MAIN_LOAD_GAMELIST, 0, 0);
  deps_.statusBar.SetStatus(DOWNLOAD_STATUS_DOWNLOADING_XML);
  deps_.queue.SetTimer(kTimerStatusTick, 1000);
  deps_.queue.Post(WM_MAIN_WRITE_REG, 0, 0);
}

bool CMainFlow::HandleMessage(const app::UiMessage& message) {
  // Timers are resolved apart from messages: an unknown timer id returns false instead of reaching
  // the status bar.
  if (message.kind == app::UiMessage::Kind::kTimer) {
    if (message.id == kTimerGameList) {
      OnGameListTimer();
      return true;
    }
    if (message.id == kTimerStatusTick) {
      deps_.statusBar.UpdateProgress();
      return true;
    }
    return false;
  }
  switch (message.id) {
    case WM_MAIN_NAVIGATE:
      if (hooks_.navigateWebPage) hooks_.navigateWebPage();
      return true;
    case WM_MAIN_LOAD_GAMELIST:
      OnLoadGameList();
      return true;
    case WM_MAIN_WRITE_REG:
      WriteRunningProgramToRegistry();
      return true;
    case WM_MAIN_EXIT:
    case ID_TRAY_EXIT:
      // The tray's exit item always passes 0, so it may be asked about through the reminder; only
      // WM_MAIN_EXIT with wParam 1 skips it.
      OnExit(message.id == WM_MAIN_EXIT ? message.wParam : 0);
      return true;
    case WM_MAIN_MINIMIZE:
      if (hooks_.minimizeWindow) hooks_.minimizeWindow();
      return true;
    case WM_MAIN_SETTINGS:
      OnOpenSettings();
      return true;
    case WM_SETTING_OK:
      OnSettingOk();
      return true;
    case WM_SETTING_CANCEL:
      EndSettings();
      return true;
    case WM_EXIT_REMIND_OK:
      OnExitRemindOk();
      return true;
    case WM_EXIT_REMIND_CANCEL:
      // Cancel gets true here and false from OnExitReminderDismissed; its result then decides the
      // exit like any other reminder result.
      if (reminder_) EndExitReminder(reminder_->Cancel(true));
      return true;
    case WM_MAIN_RESTORE:
      if (hooks_.restoreWindow) hooks_.restoreWindow();
      return true;
    case WM_MAIN_ACTIVATE_SELF:
      AppLog("OnActiveSelfMsg");
      if (hooks_.activateWindow) hooks_.activateWindow();
      return true;
    case ID_TRAY_SHOW:
      if (hooks_.showWindow) hooks_.showWindow();
      return true;
    case ID_TRAY_HIDE:
      if (hooks_.hideWindow) hooks_.hideWindow();
      return true;
    default:
      // Any message id not listed above is offered to the status bar, whose answer becomes this
      // method's result.
      return deps_.statusBar.HandleMessage(message);
  }
}

void CMainFlow::OnLoadGameList() {
  deps_.gameList.Start(urlOverride_, testMode_);
  // OnGameListTimer polls the fetch at this interval until it reports a final state.
  deps_.queue.SetTimer(kTimerGameList, CGameListFetch::kPollIntervalMs);
}

void CMainFlow::OnGameListTimer() {
  const GameListFetchState state = deps_.gameList.Poll();
  // kIdle is treated like kRunning, so only a final state kills the timer and hands on the
  // outcome.
  if (state == GameListFetchState::kRunning || state == GameListFetchState::kIdle) return;
  deps_.queue.KillTimer(kTimerGameList);
  OnGameListOutcome(state == GameListFetchState::kLoaded);
}

void CMainFlow::OnGameListOutcome(bool loaded) {
  if (loaded) {
    gameListReady_ = true;
    deps_.statusBar.InitStatus();
  } else {
    gameListReady_ = false;
    // An installed game starts without the list; the exit then stays the
    // list-error one (no download to store).
    if (deps_.statusBar.InitOfflineStatus()) return;
    deps_.statusBar.SetStatus(DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR);
    deps_.statusBar.SetCause(deps_.gameList.FailureCause());
  }
}

// True only when a partial package is on disk: no game path is found, progress is below 100, a
// download folder and a file name are stored, and the file exists. An error while checking the
// file counts as absent.
bool CMainFlow::DownloadCanContinue() {
  const int gameId = deps_.edition.GameId();
  std::string gamePath;
  if (deps_.statusBar.GetGamePath(gamePath)) return false;
  if (deps_.db.GetDownProgress(gameId) >= 100) return false;
  if (deps_.db.GetDownPath().empty()) return false;
  std::string fileName;
  deps_.db.GetDownFileName(gameId, fileName);
  if (fileName.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(fileName, ec);
}

void CMainFlow::OnExit(int64_t wParam) {
  // Without a loaded list it quits at once with code 0, skipping the exit sequence and its
  // statistics events.
  if (!gameListReady_) {
    if (hooks_.removeTrayIcon) hooks_.removeTrayIcon();
    DoQuit(0);
    return;
  }
  // An exit without asking (wParam not 0), or nothing left to resume, goes straight to the exit
  // sequence.
  if (wParam != 0 || !DownloadCanContinue()) {
    ExitSequence();
    return;
  }
  // A second exit request while the reminder is up is ignored.
  if (reminderShowing_) return;
  reminderShowing_ = true;
  reminder_ = std::make_unique<CExitRemindModel>(deps_.db, deps_.edition);
  // A missing hook, or a dialog that cannot be created, is taken as the player confirming the
  // exit.
  if (!hooks_.showExitReminder || !hooks_.showExitReminder(*reminder_)) {
    EndExitReminder(ID_EXIT_OK);
  }
}

void CMainFlow::OnExitRemindOk() {
  if (!reminder_) return;
  const std::optional<int> result = reminder_->Confirm();
  // An empty result means the reminder refused its input; it stays open and is redrawn to show its
  // message.
  if (!result) {
    if (hooks_.refreshExitReminder) hooks_.refreshExitReminder();
    return;
  }
  EndExitReminder(*result);
}

void CMainFlow::OnExitReminderDismissed() {
  if (reminder_) EndExitReminder(reminder_->Cancel(false));
}

// Closes and drops the reminder first, so the model and flag are clear whatever follows.
// ID_EXIT_MINIMIZED keeps downloading at the stored exit limit, ID_EXIT_CANCEL returns to the
// window, and any other result exits.
void CMainFlow::EndExitReminder(int result) {
  if (hooks_.closeExitReminder) hooks_.closeExitReminder();
  reminder_.reset();
  reminderShowing_ = false;
  if (result == ID_EXIT_MINIMIZED) {
    const int limit = deps_.db.GetExitLimit();
    AppLog("Minimized downloader continue download. Set speed %dKB/S.", limit);
    // The second argument is the upload limit; 0 is what the settings model hands over for no
    // limit.
    deps_.facade.SetSpeedLimit(limit, 0);
    // The bar starts it and shows the outcome; a download that cannot start
    // leaves the window up with the error, the player would not see it else.
    if (!deps_.statusBar.ResumeDownload(deps_.db.GetDownPath())) return;
    if (hooks_.hideWindow) hooks_.hideWindow();
    return;
  }
  if (result == ID_EXIT_CANCEL) return;
  ExitSequence();
}

void CMainFlow::OnOpenSettings() {
  if (settings_) return;  // already open
  settings_ = std::make_unique<CSettingsModel>(deps_.db, deps_.facade.DownLimit(),
                                               deps_.facade.UploadLimit());
  // A dialog that cannot be shown drops its model, so the next request tries again.
  if (!hooks_.showSettings || !hooks_.showSettings(*settings_)) settings_.reset();
}

void CMainFlow::OnSettingOk() {
  if (!settings_) return;
  // Refused input keeps the dialog and its model open; a limit that passed was already stored by
  // Confirm.
  if (!settings_->Confirm()) {
    if (hooks_.refreshSettings) hooks_.refreshSettings();
    return;
  }
  deps_.facade.SetSpeedLimit(settings_->AppliedDown(), settings_->AppliedUp());
  EndSettings();
}

void CMainFlow::EndSettings() {
  // Does nothing when no settings model exists, so a cancel after closing has no effect.
  if (!settings_) return;
  if (hooks_.closeSettings) hooks_.closeSettings();
  settings_.reset();
}

void CMainFlow::SetTrayTip(const std::string& tip) {
  if (hooks_.setTrayTip) hooks_.setTrayTip(CutToChars(tip, kMaxTrayTipChars));
}

// Stops the download before reporting. The download report is sent only when the facade says a
// download was started; the exit event follows in every case.
void CMainFlow::ExitSequence() {
  const int gameId = deps_.edition.GameId();
  deps_.facade.StopGameDownload();
  AppLog("Exit downloader abort download.");
  if (deps_.facade.Started()) {
    deps_.stats.ReportExitDownload(gameId, deps_.db.GetDownProgress(gameId),
                                   deps_.db.GetDownLen(gameId), deps_.db.GetDownStartDate(gameId));
  }
  deps_.stats.ReportExit(gameId);
  if (hooks_.removeTrayIcon) hooks_.removeTrayIcon();
  DoQuit(0);
}

// Records this executable's full path and its own file version under the edition's registry key; a
// failed write is only logged.
void CMainFlow::WriteRunningProgramToRegistry() {
  const std::string path = platform::ExecutableDir() + platform::ExecutableName();
  UTL::CUtlFileVersion version;
  version.ReadOwnModule();
  const std::string key = deps_.edition.RegistryKey();
  if (!WriteRegString(key, "path", path)) {
    AppLog("Write Varnel reg [FAILED], path[%s]", path.c_str());
  }
  if (!WriteRegString(key, "version", version.FileVersion)) {
    AppLog("Write Varnel reg [FAILED], version[%s]", version.FileVersion.c_str());
  }
}

void CMainFlow::DoQuit(int exitCode) {
  // quit_ and exitCode_ are set before the hook, so Quit() and ExitCode() hold even without a quit
  // hook.
  quit_ = true;
  exitCode_ = exitCode;
  if (hooks_.quit) hooks_.quit(exitCode);
}
