// The owner of one SQLite connection, for headers that must not pull in
// SQLite itself: the connection is closed on every path out of its scope.
#pragma once

#include <memory>

struct sqlite3;

namespace platform {

struct SqliteCloser {
  void operator()(sqlite3* db) const;
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

}  // namespace platform
