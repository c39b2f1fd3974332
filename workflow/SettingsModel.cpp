/*
 * Keeps both limits' check-box and edit state between the settings dialog's clicks and its OK.
 * Confirm checks and stores each switched-on limit; only when both pass does it store the use
 * flags and set the limits to apply.
 */
#include "workflow/SettingsModel.h"

#include "store/DownloadDb.h"

namespace {

// A stored limit below 1 shows as the no-limit text.
std::string LimitText(int stored) {
  return stored >= 1 ? std::to_string(stored) : CSettingsModel::kNoLimitText;
}

}  // namespace

CSettingsModel::CSettingsModel(CDownloadDb& db, int currentDown, int currentUp)
    : db_(db), appliedDown_(currentDown), appliedUp_(currentUp) {
  down_.use = db_.GetUseDownLimit() != 0;
  up_.use = db_.GetUseUploadLimit() != 0;
  down_.text = LimitText(db_.GetDownLimit());
  up_.text = LimitText(db_.GetUploadLimit());
}

void CSettingsModel::Toggle(Limit& limit, int editId, DialogClick& click) {
  limit.use = !limit.use;
  if (!limit.use) {
    if (limit.text.empty()) limit.text = kNoLimitText;
  } else {
    // Switching a limit on clears the no-limit text, so its edit starts empty and takes the focus.
    // Switching it off restores that text if the edit was left empty.
    if (limit.text == kNoLimitText) limit.text.clear();
    click.focusEdit = editId;
  }
  click.redraw = true;
}

DialogClick CSettingsModel::Click(int x, int y) {
  DialogClick click;
  if (kDownCheck.Contains(x, y)) Toggle(down_, kDownEditId, click);
  if (kUpCheck.Contains(x, y)) Toggle(up_, kUpEditId, click);
  return click;
}

// A switched-off limit passes untouched. A text whose leading number is 0 is refused with the red
// message, and a valid value is stored at once.
bool CSettingsModel::TakeLimit(Limit& limit, bool (CDownloadDb::*store)(int), int& apply) {
  if (!limit.use) return true;
  const int value = LeadingNumber(limit.text);
  if (value == 0) {
    limit.error = kNonZeroNumberMessage;
    return false;
  }
  limit.error.clear();
  (db_.*store)(value);
  apply = value;
  return true;
}

bool CSettingsModel::Confirm() {
  int down = appliedDown_;
  int up = appliedUp_;
  const bool downOk = TakeLimit(down_, &CDownloadDb::UpdateDownLimit, down);
  const bool upOk = TakeLimit(up_, &CDownloadDb::UpdateUploadLimit, up);
  if (!downOk || !upOk) return false;
  db_.UpdateUseDownLimit(down_.use ? 1 : 0);
  db_.UpdateUseUploadLimit(up_.use ? 1 : 0);
  // A switched-off limit applies 0 (no limit); a switched-on one applies the value just stored.
  appliedDown_ = down_.use ? down : 0;
  appliedUp_ = up_.use ? up : 0;
  return true;
}
