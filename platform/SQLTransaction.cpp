/*
 * Runs caller-given begin and end statements on one connection, tracks whether a transaction is
 * open and rolls an open one back on destruction.
 */
#include "platform/SQLTransaction.h"

#include "platform/SqliteStatement.h"

namespace UTL {

SQLTransaction::~SQLTransaction() {
  if (active_ && db_) platform::ExecuteSql(db_, "ROLLBACK");
}

int SQLTransaction::Begin(const char* sql) {
  if (active_ || !db_) return 1;
  const int ret = platform::ExecuteSql(db_, sql);
  if (ret == SQLITE_OK) active_ = true;
  return ret;
}

int SQLTransaction::End(const char* sql) {
  if (!active_ || !db_) return 1;
  const int ret = platform::ExecuteSql(db_, sql);
  // A failed COMMIT leaves the guard active, so the destructor still rolls back.
  active_ = (ret != SQLITE_OK);
  return ret;
}

}  // namespace UTL
