// The exit reminder without its window: the two options it shows (keep
// downloading slowly or exit, resume at log-on), the speed typed into its
// edit, the red message, and what confirming stores. The window draws what
// this holds and reports clicks and edits.
#pragma once

#include <optional>
#include <string>

#include "workflow/DialogInput.h"

class CDownloadDb;
class EditionProfile;

// The exit reminder's answers.
enum ExitRemindResult { ID_EXIT_OK = 0, ID_EXIT_CANCEL = 1, ID_EXIT_MINIMIZED = 2 };

class CExitRemindModel {
 public:
  // Control id of the speed edit.
  static constexpr int kSpeedEditId = 112;
  // The small images the user clicks.
  static constexpr DialogRect kKeepRadio{13, 75, 27, 91};
  static constexpr DialogRect kExitRadio{13, 102, 27, 118};
  static constexpr DialogRect kResumeCheck{13, 160, 24, 172};

  // Reads the exit option and the auto-download option (a value that cannot
  // be read counts as 1) and the exit speed limit ("30" below 1).
  CExitRemindModel(CDownloadDb& db, const EditionProfile& edition);

  bool ExitDirectly() const { return exitDirectly_; }
  bool ResumeAtStartup() const { return resumeAtStartup_; }
  // The speed edit is usable only while keep-downloading is chosen.
  bool EditEnabled() const { return !exitDirectly_; }
  const std::string& SpeedText() const { return speedText_; }
  const std::string& ErrorText() const { return errorText_; }

  // The user changed the edit's text.
  void SetSpeedText(const std::string& text) { speedText_ = text; }
  // A left click at (x, y) in dialog coordinates.
  DialogClick Click(int x, int y);

  // OK: the result, or nothing while the typed speed is refused (the red
  // message is then set and nothing is stored).
  std::optional<int> Confirm();
  // The cancel button (logged) or Escape and a system close (not logged):
  // nothing is stored.
  int Cancel(bool fromButton);

  // The log-on entry's value for the executable at `exePath`.
  static std::string StartupEntryValue(const std::string& exePath);
  // Where the log-on entry lives.
  static constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

 private:
  void WriteStartupEntry();

  CDownloadDb& db_;
  const EditionProfile& edition_;
  bool exitDirectly_ = true;
  bool resumeAtStartup_ = true;
  std::string speedText_;
  std::string errorText_;
};
