// Small owners of SQLite handles: a connection closed and a statement
// finalised on every path out of the scope that made them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/SqliteHandle.h"

namespace platform {

// One prepared statement. Prepare() reports SQLite's result code; the
// statement is finalised by the destructor.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement() { Reset(); }

  // Prepares `sql` on `db`; SQLITE_OK (0) on success. A null connection gives
  // SQLITE_MISUSE without calling SQLite.
  int Prepare(sqlite3* db, std::string_view sql);

  // Binders: 1-based index, SQLite's result code. Texts are checked as UTF-8
  // and bound as the empty text when they are not (transient copy).
  int BindInt(int index, int value);
  int BindInt64(int index, int64_t value);
  int BindText(int index, std::string_view text);

  // One step: SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();

  // Column readers of the current row (0-based). A text that is not UTF-8
  // (or NULL) reads as the empty text.
  int ColumnInt(int column) const;
  int64_t ColumnInt64(int column) const;
  std::string ColumnText(int column) const;

  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  void Reset();
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement text without results; SQLite's result code.
int ExecuteSql(sqlite3* db, const char* sql);

}  // namespace platform
