// Real SQLite files for tests of damaged stores: a database of several pages
// and the damage done to it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/SqliteStatement.h"
#include "tests/support/TempDir.h"

namespace testsupport {

inline constexpr size_t kSqlitePageSize = 4096;

// A database of a table of 300 rows of 200 bytes (about 20 pages).
inline void MakeSqliteDatabase(const std::string& path) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  platform::SqliteConnection db(raw);
  ASSERT_EQ(platform::ExecuteSql(db.get(), "PRAGMA page_size=4096; CREATE TABLE t(x TEXT);"
                                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300)"
                                           " INSERT INTO t SELECT printf('%0200d', i) FROM n;"),
            SQLITE_OK);
}

// Overwrites `bytes` at `offset` of the file.
inline void OverwriteFile(const std::string& path, size_t offset, const std::string& bytes) {
  std::string data = ReadFile(path);
  data.replace(offset, bytes.size(), bytes);
  WriteFile(path, data);
}

// Fills page `page` (0-based) with garbage.
inline void DamageSqlitePage(const std::string& path, size_t page) {
  OverwriteFile(path, page * kSqlitePageSize, std::string(kSqlitePageSize, '\xab'));
}

}  // namespace testsupport
