/*
 * Checks how platform::CheckSqliteFile classifies a database file and how MoveSqliteFileAside
 * renames one out of the way. A table of cases builds each file in a fresh temporary folder and
 * expects a state, with a detail text only for damaged results. A second connection holding an
 * exclusive lock must give kUnknown rather than kDamaged. Setting a file aside must carry its
 * journal along and choose a new name each time.
 */
#include "platform/SqliteFileCheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/SqliteStatement.h"
#include "tests/support/SqliteFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::SqliteFileState;
using testsupport::DamageSqlitePage;
using testsupport::MakeSqliteDatabase;
using testsupport::OverwriteFile;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(SqliteFileCheck, TellsDamagedFromSoundAndFromLocked) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    SqliteFileState state;
  } cases[] = {
      {"missing", [](const std::string&) {}, SqliteFileState::kMissing},
      {"sound", [](const std::string& p) { MakeSqliteDatabase(p); }, SqliteFileState::kSound},
      {"empty file (a database without tables)", [](const std::string& p) { WriteFile(p, ""); },
       SqliteFileState::kSound},
      {"not a database", [](const std::string& p) { WriteFile(p, std::string(8192, 'x')); },
       SqliteFileState::kDamaged},
      {"header overwritten",
       [](const std::string& p) {
         MakeSqliteDatabase(p);
         // Zeroes the first 16 bytes of a valid database, which hold the SQLite header string.
         OverwriteFile(p, 0, std::string(16, '\0'));
       },
       SqliteFileState::kDamaged},
      {"a page of the table overwritten",
       [](const std::string& p) {
         MakeSqliteDatabase(p);
         // Damages page 2 of a valid database, so the header stays intact and the fault lies
         // inside the data.
         DamageSqlitePage(p, 2);
       },
       SqliteFileState::kDamaged},
      {"cut short",
       [](const std::string& p) {
         MakeSqliteDatabase(p);
         // Truncates to 3 * 4096 + 100 = 12388 bytes, which ends 100 bytes into a fourth 4096-byte
         // block.
         fs::resize_file(p, 3 * 4096 + 100);
       },
       SqliteFileState::kDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "Download.db";
    // The missing case writes nothing, so the path never exists.
    c.make(path);
    const platform::SqliteFileCheck check = platform::CheckSqliteFile(path);
    EXPECT_EQ(check.state, c.state) << check.detail;
    // The detail text is empty exactly for sound and missing files, and non-empty for each damaged
    // case.
    EXPECT_EQ(check.detail.empty(), c.state == SqliteFileState::kSound || c.state == SqliteFileState::kMissing)
        << check.detail;
  }
}

TEST(SqliteFileCheck, ALockHeldByAnotherConnectionIsNotDamage) {
  TempDir dir;
  const std::string path = dir / "Download.db";
  MakeSqliteDatabase(path);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  platform::SqliteConnection holder(raw);
  // The exclusive transaction with a pending insert keeps other connections from reading the file
  // until the rollback below.
  ASSERT_EQ(platform::ExecuteSql(holder.get(), "BEGIN EXCLUSIVE; INSERT INTO t VALUES('held');"), SQLITE_OK);
  const platform::SqliteFileCheck check = platform::CheckSqliteFile(path);
  // A lock is reported as unknown, with "locked" in the detail, so a busy file is not mistaken for
  // damage.
  EXPECT_EQ(check.state, SqliteFileState::kUnknown) << check.detail;
  EXPECT_NE(check.detail.find("locked"), std::string::npos) << check.detail;
  // Rolled back before holder goes out of scope, so the test leaves no open transaction.
  ASSERT_EQ(platform::ExecuteSql(holder.get(), "ROLLBACK"), SQLITE_OK);
}

TEST(SqliteFileCheck, SetAsideKeepsTheOldFileAndItsJournal) {
  TempDir dir;
  const std::string path = dir / "registry.db";
  WriteFile(path, "damaged bytes");
  WriteFile(path + "-journal", "its journal");
  std::string aside;
  ASSERT_TRUE(platform::MoveSqliteFileAside(path, &aside));
  // rfind at position 0 only matches at the start, so this checks that the new name begins with
  // the old path plus ".damaged-".
  EXPECT_EQ(aside.rfind(path + ".damaged-", 0), 0u) << aside;
  EXPECT_EQ(ReadFile(aside), "damaged bytes");
  // The journal moves under the new name with "-journal" appended.
  EXPECT_EQ(ReadFile(aside + "-journal"), "its journal");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + "-journal"));

  // A second one within the same second does not replace the first.
  WriteFile(path, "damaged again");
  std::string second;
  ASSERT_TRUE(platform::MoveSqliteFileAside(path, &second));
  // The second move must choose a name distinct from the first even within the same second, so the
  // first copy keeps its bytes.
  EXPECT_NE(second, aside);
  EXPECT_EQ(ReadFile(aside), "damaged bytes");
  EXPECT_EQ(ReadFile(second), "damaged again");

  // Moving a file that does not exist reports failure.
  EXPECT_FALSE(platform::MoveSqliteFileAside(dir / "missing.db", &second));
}

}  // namespace
