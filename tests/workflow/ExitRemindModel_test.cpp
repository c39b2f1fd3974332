/*
 * Drives CExitRemindModel, the exit-reminder dialog logic, through scripted clicks, typed speed
 * text and confirms, against the real database from BarFixture and the stored log-on entry. The
 * model reads the stored choices when it is built, so Prepare seeds the settings row before each
 * model is made. Every table case first resets the exit option, exit limit, auto-download option
 * and run entry, so one case's writes never become the next case's start. LeadingNumber, the
 * parser behind the speed text, is checked on its own table.
 */
#include "workflow/ExitRemindModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "install/ShellHelpers.h"
#include "platform/MachinePaths.h"
#include "tests/workflow/BarFixture.h"

namespace {

// What the settings row holds before the reminder opens.
enum class Row { kNone, kDefaults, kExitDirectly };

// One scripted user action; only the fields its kind needs are read: x and y for kClick, text for
// kType.
struct Step {
  enum Kind { kClick, kType, kConfirm } kind;
  int x = 0, y = 0;
  std::string text;
};

// Clicks one pixel inside the top-left corner, so the point falls inside the rectangle whatever
// its size.
Step Click(const DialogRect& r) { return {Step::kClick, r.left + 1, r.top + 1, ""}; }
Step Type(const std::string& t) { return {Step::kType, 0, 0, t}; }
Step Confirm() { return {Step::kConfirm, 0, 0, ""}; }

// One row of the ClicksAndConfirm table: the starting row, the steps, and what the database and
// the run entry must hold afterwards.
struct Case {
  const char* name;
  Row row;
  std::vector<Step> steps;
  // Expected after the steps.
  std::optional<int> result;  // of the last Confirm; nullopt: the dialog stays
  std::string error;
  int exitOption;   // stored
  int exitLimit;    // stored
  int autoDown;     // stored
  bool runEntry;    // log-on entry present
};

class ExitRemindModelTest : public workflowtest::BarFixture {
 protected:
  // kNone leaves the settings table without a row; storing the download path creates the row with
  // its column defaults, and kExitDirectly then sets the exit option to 1.
  void Prepare(Row row) {
    if (row == Row::kNone) return;
    ASSERT_TRUE(db_.UpdateDownPath("/tmp/dl"));  // the row with its column defaults
    if (row == Row::kExitDirectly) {
      ASSERT_TRUE(db_.UpdateExitOption(1));
    }
  }
  // Only checks whether a value named after the edition's executable exists under the run key; its
  // content is checked in EntryRunsTheProgramWithAutoDownload.
  bool RunEntry() {
    std::string value;
    return ReadRegString(CExitRemindModel::kRunKey, edition_.ExecutableName(), value);
  }
};

TEST_F(ExitRemindModelTest, OpensWithTheStoredChoices) {
  struct Open {
    Row row;
    int exitLimit;
    bool exitDirectly, resume;
    const char* speed;
  };
  // No row: both flags read as 1; defaults: keep downloading, "30", resume on.
  for (const Open& o : {Open{Row::kNone, 0, true, true, "30"},
                        Open{Row::kDefaults, 0, false, true, "30"},
                        Open{Row::kDefaults, 45, false, true, "45"},
                        Open{Row::kExitDirectly, 0, true, true, "30"}}) {
    // The kNone case must come first: nothing in this loop deletes the row, so once a later case
    // creates it the no-row state cannot return.
    if (o.row != Row::kNone) {
      Prepare(o.row);
      // A stored limit of 0 still shows "30", while 45 shows "45": zero is not shown as a speed.
      ASSERT_TRUE(db_.UpdateExitLimit(o.exitLimit));
    }
    CExitRemindModel m(db_, edition_);
    EXPECT_EQ(m.ExitDirectly(), o.exitDirectly);
    // The speed edit is enabled exactly when keep-downloading is the chosen option.
    EXPECT_EQ(m.EditEnabled(), !o.exitDirectly);
    EXPECT_EQ(m.ResumeAtStartup(), o.resume);
    EXPECT_EQ(m.SpeedText(), o.speed);
  }
}

TEST_F(ExitRemindModelTest, ClicksAndConfirm) {
  // The two refused cases keep the dialog open, show the non-zero message and store nothing, so no
  // run entry appears; "zero then 15" shows a refused Confirm can be followed by a good one; the
  // click at (40,105) hits no option rectangle and changes nothing.
  const std::vector<Case> cases = {
      {"exit radio stores option 1, keeps the speed", Row::kDefaults,
       {Click(CExitRemindModel::kExitRadio), Confirm()}, ID_EXIT_OK, "", 1, 0, 1, true},
      {"zero refused", Row::kDefaults, {Type("0"), Confirm()}, std::nullopt,
       kNonZeroNumberMessage, 0, 0, 1, false},
      {"empty refused", Row::kDefaults, {Type(""), Confirm()}, std::nullopt,
       kNonZeroNumberMessage, 0, 0, 1, false},
      {"zero then 15", Row::kDefaults, {Type("0"), Confirm(), Type("15"), Confirm()},
       ID_EXIT_MINIMIZED, "", 0, 15, 1, true},
      {"the shown 30 is stored", Row::kDefaults, {Confirm()}, ID_EXIT_MINIMIZED, "", 0, 30, 1,
       true},
      {"resume off removes the entry", Row::kDefaults,
       {Click(CExitRemindModel::kResumeCheck), Confirm()}, ID_EXIT_MINIMIZED, "", 0, 30, 0,
       false},
      {"keep radio after exit radio", Row::kExitDirectly,
       {Click(CExitRemindModel::kKeepRadio), Type("99999"), Confirm()}, ID_EXIT_MINIMIZED, "",
       0, 99999, 1, true},
      {"a label is no option", Row::kDefaults, {{Step::kClick, 40, 105, ""}, Confirm()},
       ID_EXIT_MINIMIZED, "", 0, 30, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one database and registry store, so each starts from the same reset values
    // before its own Prepare.
    DeleteRegValue(CExitRemindModel::kRunKey, edition_.ExecutableName());
    db_.UpdateExitOption(0);
    db_.UpdateExitLimit(0);
    db_.UpdateAutoDownOption(1);
    Prepare(c.row);
    CExitRemindModel m(db_, edition_);
    // Holds the return of the last Confirm; a refused Confirm gives nullopt, so in "zero then 15"
    // only the second Confirm's value counts.
    std::optional<int> result;
    for (const Step& s : c.steps) {
      if (s.kind == Step::kClick) m.Click(s.x, s.y);
      if (s.kind == Step::kType) m.SetSpeedText(s.text);
      if (s.kind == Step::kConfirm) result = m.Confirm();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(m.ErrorText(), c.error);
    EXPECT_EQ(db_.GetExitOption(), c.exitOption);
    EXPECT_EQ(db_.GetExitLimit(), c.exitLimit);
    EXPECT_EQ(db_.GetAutoDownOption(), c.autoDown);
    EXPECT_EQ(RunEntry(), c.runEntry);
  }
}

TEST_F(ExitRemindModelTest, ClickEffectsOnTheEdit) {
  Prepare(Row::kExitDirectly);
  CExitRemindModel m(db_, edition_);
  // The left and top edges count as inside: switching from exit to keep asks for a redraw and
  // moves focus to the speed edit.
  DialogClick c = m.Click(CExitRemindModel::kKeepRadio.left, CExitRemindModel::kKeepRadio.top);
  EXPECT_TRUE(c.redraw);
  EXPECT_EQ(c.focusEdit, CExitRemindModel::kSpeedEditId);
  EXPECT_TRUE(m.EditEnabled());
  c = m.Click(CExitRemindModel::kKeepRadio.left, CExitRemindModel::kKeepRadio.top);
  EXPECT_TRUE(c.redraw);  // already chosen: drawn again, nothing else
  EXPECT_EQ(c.focusEdit, 0);
  // The right edge is exclusive: x == right misses, while right - 1 and bottom - 1 is the last
  // pixel inside.
  c = m.Click(CExitRemindModel::kExitRadio.right, CExitRemindModel::kExitRadio.top);
  EXPECT_FALSE(c.redraw);  // right edge is outside
  c = m.Click(CExitRemindModel::kExitRadio.right - 1, CExitRemindModel::kExitRadio.bottom - 1);
  EXPECT_TRUE(c.redraw);
  EXPECT_FALSE(m.EditEnabled());
}

TEST_F(ExitRemindModelTest, EntryRunsTheProgramWithAutoDownload) {
  Prepare(Row::kDefaults);
  CExitRemindModel m(db_, edition_);
  ASSERT_EQ(m.Confirm(), ID_EXIT_MINIMIZED);
  std::string value;
  ASSERT_TRUE(ReadRegString(CExitRemindModel::kRunKey, edition_.ExecutableName(), value));
  // The entry quotes the full executable path, then adds -AutoDownload:1.
  EXPECT_EQ(value, "\"" + platform::ExecutableDir() + platform::ExecutableName() +
                       "\" -AutoDownload:1");
}

TEST_F(ExitRemindModelTest, CancelStoresNothing) {
  Prepare(Row::kDefaults);
  CExitRemindModel m(db_, edition_);
  m.Click(CExitRemindModel::kExitRadio.left, CExitRemindModel::kExitRadio.top);
  m.Click(CExitRemindModel::kResumeCheck.left, CExitRemindModel::kResumeCheck.top);
  // Cancel returns ID_EXIT_CANCEL with either argument, and the clicks made before it leave the
  // stored option, auto-download flag and run entry as they were.
  EXPECT_EQ(m.Cancel(true), ID_EXIT_CANCEL);
  EXPECT_EQ(m.Cancel(false), ID_EXIT_CANCEL);
  EXPECT_EQ(db_.GetExitOption(), 0);
  EXPECT_EQ(db_.GetAutoDownOption(), 1);
  EXPECT_FALSE(RunEntry());
}

// Leading spaces are skipped (" 7" gives 7) and digits are read up to the first non-digit ("15abc"
// gives 15); text without a leading digit, a minus sign included, gives 0, and a too-long number
// is capped at 999999999.
TEST(LeadingNumberTest, Table) {
  struct Row {
    const char* text;
    int value;
  };
  for (const Row& r : {Row{"", 0}, Row{"0", 0}, Row{"15", 15}, Row{"15abc", 15}, Row{"abc", 0},
                       Row{" 7", 7}, Row{"无限制", 0}, Row{"-5", 0}, Row{"99999", 99999},
                       Row{"12345678901234", 999999999}}) {
    EXPECT_EQ(LeadingNumber(r.text), r.value) << r.text;
  }
}

}  // namespace
