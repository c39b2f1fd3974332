/*
 * Thin wrappers over SQLite's C calls. Each statement method first checks that a statement is held
 * and gives SQLITE_MISUSE, or 0 or empty for the readers, when it is not, so calls after a failed
 * Prepare never hand SQLite a null statement. Texts passed in either direction go through
 * Utf8OrEmpty.
 */
#include "platform/SqliteStatement.h"

#include "platform/Text.h"

namespace platform {

void SqliteCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void SqliteStatement::Reset() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

int SqliteStatement::Prepare(sqlite3* db, std::string_view sql) {
  // The old statement is finalised first, so one object can be reused for a new statement.
  Reset();
  if (!db) return SQLITE_MISUSE;
  return sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
}

int SqliteStatement::BindInt(int index, int value) {
  if (!stmt_) return SQLITE_MISUSE;
  return sqlite3_bind_int(stmt_, index, value);
}

int SqliteStatement::BindInt64(int index, int64_t value) {
  if (!stmt_) return SQLITE_MISUSE;
  return sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value));
}

int SqliteStatement::BindText(int index, std::string_view text) {
  if (!stmt_) return SQLITE_MISUSE;
  const std::string utf8 = Utf8OrEmpty(text);
  // The converted copy dies at return, so SQLITE_TRANSIENT makes SQLite take its own copy first.
  return sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()),
                           SQLITE_TRANSIENT);
}

int SqliteStatement::Step() {
  if (!stmt_) return SQLITE_MISUSE;
  return sqlite3_step(stmt_);
}

int SqliteStatement::ColumnInt(int column) const {
  return stmt_ ? sqlite3_column_int(stmt_, column) : 0;
}

int64_t SqliteStatement::ColumnInt64(int column) const {
  return stmt_ ? static_cast<int64_t>(sqlite3_column_int64(stmt_, column)) : 0;
}

std::string SqliteStatement::ColumnText(int column) const {
  if (!stmt_) return {};
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return {};
  // The length is taken after the text pointer, so embedded NUL bytes are kept in the result.
  const int bytes = sqlite3_column_bytes(stmt_, column);
  return Utf8OrEmpty(std::string_view(text, static_cast<size_t>(bytes)));
}

int ExecuteSql(sqlite3* db, const char* sql) {
  if (!db) return SQLITE_MISUSE;
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace platform
