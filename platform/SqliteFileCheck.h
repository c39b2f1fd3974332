// Whether a store file still holds together, and setting a damaged one aside
// so that the program can start with a fresh one (the old one is kept).
#pragma once

#include <string>

namespace platform {

enum class SqliteFileState {
  kMissing,  // no such file: it will be made
  kSound,    // a database whose pages hold together
  kDamaged,  // not a database, or its pages do not hold together
  kUnknown,  // cannot be told now (locked by another program, no right to read, ...)
};

struct SqliteFileCheck {
  SqliteFileState state = SqliteFileState::kUnknown;
  std::string detail;  // SQLite's words for a damaged or unknown file
};

// Opens the file read-only, without waiting for locks, and runs SQLite's
// quick check of every page.
SqliteFileCheck CheckSqliteFile(const std::string& path);

// Moves the file and its journal files ("-journal", "-wal", "-shm", which
// belong to it and must not meet the fresh file) to path + ".damaged-" + the
// local time ("20261216-203015"), never over an existing file. `aside` gets
// the new name of the file. False when the file itself could not be moved.
bool MoveSqliteFileAside(const std::string& path, std::string* aside);

}  // namespace platform
