// The speed-settings dialog without its window: two limits, each switched on
// or off by a check box and typed into its edit, the red messages, and what
// confirming stores and hands to the engine. A limit of 0 means no limit and
// shows as "无限制".
#pragma once

#include <string>

#include "workflow/DialogInput.h"

class CDownloadDb;

class CSettingsModel {
 public:
  static constexpr int kDownEditId = 113;
  static constexpr int kUpEditId = 114;
  static constexpr DialogRect kDownCheck{16, 68, 27, 80};
  static constexpr DialogRect kUpCheck{16, 96, 27, 108};
  static constexpr const char* kNoLimitText = "无限制";

  // One limit: its check box, its edit's text and state, its red message.
  struct Limit {
    bool use = false;
    std::string text;
    std::string error;
    bool EditEnabled() const { return use; }
  };

  // Reads both use flags and both stored limits. `currentDown`/`currentUp`
  // are the limits in force now (KB/s); a limit that is switched on but not
  // confirmed keeps them.
  CSettingsModel(CDownloadDb& db, int currentDown, int currentUp);

  const Limit& Down() const { return down_; }
  const Limit& Up() const { return up_; }
  void SetDownText(const std::string& text) { down_.text = text; }
  void SetUpText(const std::string& text) { up_.text = text; }

  DialogClick Click(int x, int y);

  // OK: true when the dialog may close; the limits to hand to the engine are
  // then AppliedDown/AppliedUp. False keeps the dialog open with a red
  // message; a limit that passed has been stored already.
  bool Confirm();
  int AppliedDown() const { return appliedDown_; }
  int AppliedUp() const { return appliedUp_; }

 private:
  static void Toggle(Limit& limit, int editId, DialogClick& click);
  // Checks and stores one switched-on limit; false when it is refused.
  bool TakeLimit(Limit& limit, bool (CDownloadDb::*store)(int), int& apply);

  CDownloadDb& db_;
  Limit down_;
  Limit up_;
  int appliedDown_;
  int appliedUp_;
};
