// Transaction guard: Begin/End run the given statement texts; a transaction
// still active when the guard goes away is rolled back.
#pragma once

#include <sqlite3.h>

namespace UTL {

class SQLTransaction {
 public:
  explicit SQLTransaction(sqlite3* db) : db_(db) {}
  virtual ~SQLTransaction();
  SQLTransaction(const SQLTransaction&) = delete;
  SQLTransaction& operator=(const SQLTransaction&) = delete;

  // Runs `sql` (for example "BEGIN IMMEDIATE") and becomes active when it
  // gives SQLITE_OK. Already active or no connection: 1, nothing run.
  virtual int Begin(const char* sql);
  // Runs `sql` (for example "COMMIT"); stays active only when it failed.
  // Not active or no connection: 1, nothing run.
  virtual int End(const char* sql);

  bool IsActive() const { return active_; }

 private:
  sqlite3* db_ = nullptr;
  bool active_ = false;
};

}  // namespace UTL
