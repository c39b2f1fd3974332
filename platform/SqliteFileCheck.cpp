#include "platform/SqliteFileCheck.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/SqliteStatement.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat is used, so a dangling symbolic link counts as present and is never renamed over.
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDamage(int code) {
  // Extended result codes are on after opening, so only the low byte is compared: an extended
  // corruption code still counts as damage.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

SqliteFileCheck Outcome(int code, sqlite3* db) {
  SqliteFileCheck check;
  check.state = IsDamage(code) ? SqliteFileState::kDamaged : SqliteFileState::kUnknown;
  check.detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return check;
}

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

SqliteFileCheck CheckSqliteFile(const std::string& path) {
  if (!Exists(path)) return {SqliteFileState::kMissing, {}};
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // The handle is owned before the result is checked, so a handle left by a failed open is closed
  // too.
  SqliteConnection db(raw);
  if (opened != SQLITE_OK) return Outcome(opened, db.get());
  sqlite3_extended_result_codes(db.get(), 1);

  SqliteStatement st;
  if (const int rc = st.Prepare(db.get(), "PRAGMA quick_check"); rc != SQLITE_OK) return Outcome(rc, db.get());
  std::string problems;
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    const std::string line = st.ColumnText(0);
    // quick_check yields either the single row ok or one row per problem; two problems are joined
    // as "first; second".
    if (line == "ok") continue;
    if (!problems.empty()) problems += "; ";
    problems += line;
  }
  if (rc != SQLITE_DONE) return Outcome(rc, db.get());
  if (!problems.empty()) return {SqliteFileState::kDamaged, problems};
  return {SqliteFileState::kSound, {}};
}

bool MoveSqliteFileAside(const std::string& path, std::string* aside) {
  const std::string stamp = path + ".damaged-" + LocalStamp();
  std::string target = stamp;
  // If the stamped name is taken, suffixes -2 up to -999 are tried; when all are taken, nothing is
  // renamed and false is returned.
  for (int n = 2; Exists(target) && n < 1000; ++n) target = stamp + "-" + std::to_string(n);
  if (Exists(target) || std::rename(path.c_str(), target.c_str()) != 0) return false;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string companion = path + suffix;
    // Left beside the fresh file, a journal would be played into it.
    if (Exists(companion) && std::rename(companion.c_str(), (target + suffix).c_str()) != 0) {
      std::remove(companion.c_str());
    }
  }
  if (aside) *aside = target;
  return true;
}

}  // namespace platform
