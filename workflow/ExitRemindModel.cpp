/*
 * Holds the exit reminder's choices between the window's clicks and OK. The constructor loads the
 * stored options, Click changes them by hit-testing the images, and Confirm checks the speed, then
 * stores the options, the limit and the log-on entry.
 */
#include "workflow/ExitRemindModel.h"

#include "app/EditionProfile.h"
#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/MachinePaths.h"
#include "store/DownloadDb.h"

CExitRemindModel::CExitRemindModel(CDownloadDb& db, const EditionProfile& edition)
    : db_(db), edition_(edition) {
  exitDirectly_ = db_.GetExitOption() != 0;
  resumeAtStartup_ = db_.GetAutoDownOption() != 0;
  const int limit = db_.GetExitLimit();
  speedText_ = limit < 1 ? "30" : std::to_string(limit);
}

// Clicking the radio already chosen only redraws. Switching to keep-downloading moves the focus to
// the speed edit.
DialogClick CExitRemindModel::Click(int x, int y) {
  DialogClick click;
  if (kKeepRadio.Contains(x, y)) {
    if (exitDirectly_) {
      exitDirectly_ = false;
      click.focusEdit = kSpeedEditId;
    }
    click.redraw = true;
  }
  if (kExitRadio.Contains(x, y)) {
    if (!exitDirectly_) {
      exitDirectly_ = true;
      click.focusEdit = 0;
    }
    click.redraw = true;
  }
  if (kResumeCheck.Contains(x, y)) {
    resumeAtStartup_ = !resumeAtStartup_;
    click.redraw = true;
  }
  return click;
}

std::optional<int> CExitRemindModel::Confirm() {
  int result = ID_EXIT_OK;
  if (exitDirectly_) {
    AppLog("End ExitRemindDlg ID_EXIT_OK.");
  } else {
    AppLog("End ExitRemindDlg ID_EXIT_MINIMIZED.");
    // The speed counts only for keep-downloading. For example, "abc" or " 0" reads as 0 and
    // returns before anything is written.
    const int speed = LeadingNumber(speedText_);
    if (speed == 0) {
      errorText_ = kNonZeroNumberMessage;
      return std::nullopt;
    }
    errorText_.clear();
    db_.UpdateExitLimit(speed);
    result = ID_EXIT_MINIMIZED;
  }
  // Both accepted answers store the options and update the log-on entry.
  db_.UpdateExitOption(exitDirectly_ ? 1 : 0);
  db_.UpdateAutoDownOption(resumeAtStartup_ ? 1 : 0);
  WriteStartupEntry();
  return result;
}

int CExitRemindModel::Cancel(bool fromButton) {
  if (fromButton) AppLog("End ExitRemindDlg ID_EXIT_CANCEL.");
  return ID_EXIT_CANCEL;
}

// For "/opt/x/app" this gives "\"/opt/x/app\" -AutoDownload:1".
std::string CExitRemindModel::StartupEntryValue(const std::string& exePath) {
  return "\"" + exePath + "\" -AutoDownload:1";
}

// The entry is named after the edition's executable. It is written when resuming is chosen and
// deleted otherwise; a failed write is only logged, and Confirm still returns its result.
void CExitRemindModel::WriteStartupEntry() {
  const std::string name = edition_.ExecutableName();
  if (resumeAtStartup_) {
    const std::string exe = platform::ExecutableDir() + platform::ExecutableName();
    if (!WriteRegString(kRunKey, name, StartupEntryValue(exe))) {
      AppLog("Write auto start and down register [FAILED]");
    }
  } else {
    DeleteRegValue(kRunKey, name);
  }
}
