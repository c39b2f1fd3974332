/*
 * Exercises CSettingsModel, the model behind a dialog for download and upload limits. It is built
 * from the database and two numbers and driven through clicks at points inside its check-box
 * rectangles and through text setters. Confirm either closes, storing limits and flags in the
 * database and exposing the applied limits, or refuses and sets an error text on the limit that
 * failed.
 */
#include "workflow/SettingsModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/workflow/BarFixture.h"

namespace {

using Limit = CSettingsModel::Limit;

class SettingsModelTest : public workflowtest::BarFixture {};

// On an empty fixture database both limits start unchecked, with their edits disabled and showing
// the no-limit text.
TEST_F(SettingsModelTest, FreshDatabaseShowsNoLimits) {
  CSettingsModel m(db_, 0, 0);
  for (const Limit* l : {&m.Down(), &m.Up()}) {
    EXPECT_FALSE(l->use);
    EXPECT_FALSE(l->EditEnabled());
    EXPECT_EQ(l->text, CSettingsModel::kNoLimitText);
  }
}

TEST_F(SettingsModelTest, CheckBoxesToggleTheTexts) {
  ASSERT_TRUE(db_.UpdateDownLimit(250));
  CSettingsModel m(db_, 0, 0);
  EXPECT_EQ(m.Down().text, "250");
  // On: "无限制" is emptied, the edit gets the focus.
  DialogClick c = m.Click(CSettingsModel::kUpCheck.left, CSettingsModel::kUpCheck.top);
  EXPECT_TRUE(c.redraw);
  EXPECT_EQ(c.focusEdit, CSettingsModel::kUpEditId);
  EXPECT_TRUE(m.Up().use);
  EXPECT_EQ(m.Up().text, "");
  // Off with an empty text: back to "无限制"; a typed number stays.
  m.Click(CSettingsModel::kUpCheck.left, CSettingsModel::kUpCheck.top);
  EXPECT_EQ(m.Up().text, CSettingsModel::kNoLimitText);
  // Checking a box empties its text only when it holds the no-limit text, so the stored 250
  // survives this check and the uncheck that follows.
  m.Click(CSettingsModel::kDownCheck.left, CSettingsModel::kDownCheck.top);
  EXPECT_EQ(m.Down().text, "250");
  m.SetDownText("77");
  c = m.Click(CSettingsModel::kDownCheck.right - 1, CSettingsModel::kDownCheck.bottom - 1);
  EXPECT_EQ(c.focusEdit, 0);
  EXPECT_FALSE(m.Down().use);
  EXPECT_EQ(m.Down().text, "77");
  // Outside both boxes nothing happens.
  c = m.Click(CSettingsModel::kDownCheck.right, CSettingsModel::kDownCheck.top);
  EXPECT_FALSE(c.redraw);
}

struct ConfirmCase {
  const char* name;
  bool useDown, useUp;
  const char* downText;
  const char* upText;
  bool closes;
  const char* downError;
  const char* upError;
  int storedDown, storedUp;          // limits in the database afterwards
  int storedUseDown, storedUseUp;    // flags in the database afterwards
  int appliedDown, appliedUp;        // handed to the engine when it closes
};

TEST_F(SettingsModelTest, ConfirmTable) {
  const char* bad = kNonZeroNumberMessage;
  // The rows show that Confirm reads only leading digits ("16x" stores 16), stores nothing for an
  // unchecked box ("55"), and still stores an accepted number when the other side is refused, but
  // then stores neither flag.
  const std::vector<ConfirmCase> cases = {
      {"down 100, up off", true, false, "100", "无限制", true, "", "", 100, 0, 1, 0, 100, 0},
      {"both off", false, false, "55", "", true, "", "", 0, 0, 0, 0, 0, 0},
      {"enabled empty", true, false, "", "无限制", false, bad, "", 0, 0, 0, 0, 0, 0},
      {"down ok, up bad", true, true, "120", "0", false, "", bad, 120, 0, 0, 0, 0, 0},
      {"down bad, up ok", true, true, "无限制", "64", false, bad, "", 0, 64, 0, 0, 0, 0},
      {"both ok", true, true, "8", "16x", true, "", "", 8, 16, 1, 1, 8, 16},
  };
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto set : {&CDownloadDb::UpdateDownLimit, &CDownloadDb::UpdateUploadLimit,
                     &CDownloadDb::UpdateUseDownLimit, &CDownloadDb::UpdateUseUploadLimit}) {
      // Each row starts from four zeros in the database so that no row sees what an earlier row
      // stored.
      ASSERT_TRUE((db_.*set)(0));
    }
    CSettingsModel m(db_, 0, 0);
    // Starting from unchecked, a single click checks the box.
    if (c.useDown) m.Click(CSettingsModel::kDownCheck.left, CSettingsModel::kDownCheck.top);
    if (c.useUp) m.Click(CSettingsModel::kUpCheck.left, CSettingsModel::kUpCheck.top);
    m.SetDownText(c.downText);
    m.SetUpText(c.upText);
    EXPECT_EQ(m.Confirm(), c.closes);
    EXPECT_EQ(m.Down().error, c.downError);
    EXPECT_EQ(m.Up().error, c.upError);
    EXPECT_EQ(db_.GetDownLimit(), c.storedDown);
    EXPECT_EQ(db_.GetUploadLimit(), c.storedUp);
    EXPECT_EQ(db_.GetUseDownLimit(), c.storedUseDown);
    EXPECT_EQ(db_.GetUseUploadLimit(), c.storedUseUp);
    if (c.closes) {
      EXPECT_EQ(m.AppliedDown(), c.appliedDown);
      EXPECT_EQ(m.AppliedUp(), c.appliedUp);
    }
  }
}

TEST_F(SettingsModelTest, ARefusedLimitClearsItsMessageOnceFixed) {
  // AppliedUp comes out 0 below although 40 is passed here, because the upload box is never
  // checked.
  CSettingsModel m(db_, 30, 40);
  m.Click(CSettingsModel::kDownCheck.left, CSettingsModel::kDownCheck.top);
  // The click emptied the no-limit text, so the checked limit holds "" and is refused.
  EXPECT_FALSE(m.Confirm());
  EXPECT_EQ(m.Down().error, kNonZeroNumberMessage);
  m.SetDownText("12");
  EXPECT_TRUE(m.Confirm());
  EXPECT_EQ(m.Down().error, "");
  EXPECT_EQ(m.AppliedDown(), 12);
  EXPECT_EQ(m.AppliedUp(), 0);  // upload is off: no limit
}

}  // namespace
