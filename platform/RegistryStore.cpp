/*
 * Keeps registry-style string values in a SQLite file with two tables: reg_keys holds each key
 * path, and reg_values holds the values, both keyed by an ASCII-lowercased form. Every public call
 * first normalizes the key. Calls on the Run key are routed to XDG .desktop files in the autostart
 * folder instead of the database. Writes open the database with creation allowed, while reads open
 * it without, so a missing file reads as empty. Each write runs in a BEGIN IMMEDIATE transaction
 * that the SQLTransaction guard rolls back on any early return.
 */
#include "platform/RegistryStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/DesktopEntry.h"
#include "platform/MachinePaths.h"
#include "platform/SQLTransaction.h"
#include "platform/SqliteStatement.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Other programs share the file, so a locked database is retried for up to this long before a
// statement fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;
// These fields mark an autostart file as written here and keep the exact name and value given to
// SetString, which Exec alone cannot give back.
constexpr const char* kRunNameKey = "X-Auro-RunName";
constexpr const char* kRunValueKey = "X-Auro-RunValue";

using Db = SqliteConnection;

// NUL is refused because it would cut the text short wherever it is passed on as a C string.
bool IsCleanText(const std::string& text) {
  return IsValidUtf8(text) && text.find('\0') == std::string::npos;
}

// Opens the store; `create` makes the file (and its folder) when missing,
// otherwise a missing file gives no database.
Db OpenDb(const std::string& path, bool create) {
  if (path.empty()) return nullptr;
  struct stat st{};
  // stat tells a missing file apart, so that a read never creates a database as a side effect.
  if (::stat(path.c_str(), &st) != 0) {
    if (!create) return nullptr;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty() && !CreateDirectories(folder)) return nullptr;
  }
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                    SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // The handle is wrapped before rc is checked, so the failure path does not leave it unowned.
  Db db(raw);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // Commits survive a power cut only when the journal's deletion is synced.
  ExecuteSql(db.get(), "PRAGMA synchronous=EXTRA");
  // This runs on every open, reads included, so a file without the tables gets them before the
  // first query.
  const char* schema =
      "CREATE TABLE IF NOT EXISTS reg_keys("
      " key_lc TEXT PRIMARY KEY NOT NULL,"
      " key TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS reg_values("
      " key_lc TEXT NOT NULL,"
      " name_lc TEXT NOT NULL,"
      " name TEXT NOT NULL,"
      " value TEXT NOT NULL,"
      " PRIMARY KEY(key_lc, name_lc));";
  if (ExecuteSql(db.get(), schema) != SQLITE_OK) return nullptr;
  return db;
}

// Records `key` and each of its parents ("A", "A\\B", …).
bool InsertKeyWithParents(sqlite3* db, const std::string& key) {
  SqliteStatement st;
  st.Prepare(db, "INSERT OR IGNORE INTO reg_keys(key_lc, key) VALUES(?1, ?2)");
  if (!st) return false;
  // For "A\B\C" the loop finds the backslash at 1 and inserts "A", finds it at 3 and inserts
  // "A\B", then gets npos; substr(0, npos) is the whole key, so "A\B\C" is inserted and the loop
  // stops.
  size_t pos = 0;
  for (;;) {
    pos = key.find('\\', pos);
    const std::string part = key.substr(0, pos);
    // The reset lets the one prepared statement run again for each parent. INSERT OR IGNORE keeps
    // a key's first spelling and makes repeated parents harmless.
    sqlite3_reset(st.get());
    if (st.BindText(1, ToLowerAscii(part)) != SQLITE_OK || st.BindText(2, part) != SQLITE_OK ||
        st.Step() != SQLITE_DONE) {
      return false;
    }
    if (pos == std::string::npos) break;
    ++pos;
  }
  return true;
}

bool KeyRowExists(sqlite3* db, const std::string& keyLc) {
  SqliteStatement st;
  st.Prepare(db, "SELECT 1 FROM reg_keys WHERE key_lc = ?1");
  return st && st.BindText(1, keyLc) == SQLITE_OK && st.Step() == SQLITE_ROW;
}

}  // namespace

RegistryStore::RegistryStore() : RegistryStore(RegistryStorePath(), AutostartDir()) {}

RegistryStore::RegistryStore(std::string databasePath, std::string autostartDir)
    : databasePath_(std::move(databasePath)), autostartDir_(std::move(autostartDir)) {}

std::string RegistryStore::NormalizeKey(const std::string& key) {
  // Only backslashes at the ends are trimmed, so "\A\B\" becomes "A\B". An inner double backslash
  // would mean an empty part and is refused.
  if (!IsCleanText(key)) return {};
  size_t b = 0, e = key.size();
  while (b < e && key[b] == '\\') ++b;
  while (e > b && key[e - 1] == '\\') --e;
  std::string out = key.substr(b, e - b);
  if (out.empty() || out.find("\\\\") != std::string::npos) return {};
  return out;
}

bool RegistryStore::IsRunKey(const std::string& key) {
  const std::string norm = NormalizeKey(key);
  // An invalid key normalizes to empty, so it can never match.
  return !norm.empty() && EqualsNoCase(norm, kRunKey);
}

std::string RegistryStore::AutostartFile(const std::string& name) const {
  // Names are lowercased before sanitizing, so names that differ only in letter case share one
  // file, matching how the store compares names.
  return autostartDir_ + "/" + SanitizeFileName(ToLowerAscii(name)) + ".desktop";
}

bool RegistryStore::CreateKey(const std::string& key) {
  const std::string norm = NormalizeKey(key);
  if (norm.empty()) return false;
  Db db = OpenDb(databasePath_, true);
  if (!db) return false;
  UTL::SQLTransaction tx(db.get());
  // IMMEDIATE takes the write lock at once, so a second writer waits through the busy timeout
  // rather than failing partway through.
  tx.Begin("BEGIN IMMEDIATE");
  return tx.IsActive() && InsertKeyWithParents(db.get(), norm) && tx.End("COMMIT") == SQLITE_OK;
}

bool RegistryStore::KeyExists(const std::string& key) const {
  const std::string norm = NormalizeKey(key);
  if (norm.empty()) return false;
  Db db = OpenDb(databasePath_, false);
  return db && KeyRowExists(db.get(), ToLowerAscii(norm));
}

bool RegistryStore::SetString(const std::string& key, const std::string& name,
                              const std::string& value) {
  const std::string norm = NormalizeKey(key);
  if (norm.empty() || !IsCleanText(name) || !IsCleanText(value)) return false;
  // The key row and the autostart file are written one after the other, not in one transaction.
  if (IsRunKey(norm)) {
    // The Run key itself exists in the store so that it lists like any key.
    return CreateKey(kRunKey) && SetRunValue(name, value);
  }
  Db db = OpenDb(databasePath_, true);
  if (!db) return false;
  UTL::SQLTransaction tx(db.get());
  tx.Begin("BEGIN IMMEDIATE");
  if (!tx.IsActive() || !InsertKeyWithParents(db.get(), norm)) return false;
  // A new spelling of an existing name keeps the first one for display.
  SqliteStatement st;
  st.Prepare(db.get(), "INSERT INTO reg_values(key_lc, name_lc, name, value) VALUES(?1, ?2, ?3, ?4) "
                    "ON CONFLICT(key_lc, name_lc) DO UPDATE SET value = excluded.value");
  // Returning here leaves tx active, and its destructor rolls back the parent keys just inserted.
  if (!st || st.BindText(1, ToLowerAscii(norm)) != SQLITE_OK || st.BindText(2, ToLowerAscii(name)) != SQLITE_OK ||
      st.BindText(3, name) != SQLITE_OK || st.BindText(4, value) != SQLITE_OK ||
      st.Step() != SQLITE_DONE) {
    return false;
  }
  return tx.End("COMMIT") == SQLITE_OK;
}

bool RegistryStore::GetString(const std::string& key, const std::string& name,
                              std::string* out) const {
  const std::string norm = NormalizeKey(key);
  if (norm.empty() || !IsCleanText(name)) return false;
  if (IsRunKey(norm)) return GetRunValue(name, out);
  Db db = OpenDb(databasePath_, false);
  if (!db) return false;
  SqliteStatement st;
  st.Prepare(db.get(), "SELECT value FROM reg_values WHERE key_lc = ?1 AND name_lc = ?2");
  if (!st || st.BindText(1, ToLowerAscii(norm)) != SQLITE_OK || st.BindText(2, ToLowerAscii(name)) != SQLITE_OK ||
      st.Step() != SQLITE_ROW) {
    return false;
  }
  if (out) *out = st.ColumnText(0);
  return true;
}

bool RegistryStore::DeleteValue(const std::string& key, const std::string& name) {
  const std::string norm = NormalizeKey(key);
  if (norm.empty() || !IsCleanText(name)) return false;
  if (IsRunKey(norm)) return DeleteRunValue(name);
  Db db = OpenDb(databasePath_, false);
  if (!db) return false;
  UTL::SQLTransaction tx(db.get());
  tx.Begin("BEGIN IMMEDIATE");
  // A missing key gives false without touching reg_values.
  if (!tx.IsActive() || !KeyRowExists(db.get(), ToLowerAscii(norm))) return false;
  SqliteStatement st;
  st.Prepare(db.get(), "DELETE FROM reg_values WHERE key_lc = ?1 AND name_lc = ?2");
  if (!st || st.BindText(1, ToLowerAscii(norm)) != SQLITE_OK || st.BindText(2, ToLowerAscii(name)) != SQLITE_OK ||
      st.Step() != SQLITE_DONE) {
    return false;
  }
  // Read before COMMIT so that it counts the DELETE. A missing value still commits but returns
  // false.
  const bool removed = sqlite3_changes(db.get()) > 0;
  return tx.End("COMMIT") == SQLITE_OK && removed;
}

std::vector<RegistryValue> RegistryStore::List() const {
  std::vector<RegistryValue> out;
  // A missing database gives no rows here, but the autostart entries below are still listed.
  if (Db db = OpenDb(databasePath_, false)) {
    SqliteStatement st;
  st.Prepare(db.get(), "SELECT k.key, v.name, v.value FROM reg_values v "
                      "JOIN reg_keys k ON k.key_lc = v.key_lc ORDER BY v.key_lc, v.name_lc");
    while (st && st.Step() == SQLITE_ROW) {
      out.push_back({st.ColumnText(0), st.ColumnText(1), st.ColumnText(2)});
    }
  }
  std::error_code ec;
  std::vector<RegistryValue> run;
  // The error_code form means a missing or unreadable autostart folder just gives no Run values
  // instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(autostartDir_, ec)) {
    if (e.path().extension() != ".desktop") continue;
    DesktopEntry entry;
    // Files without X-Auro-RunName were not written by SetRunValue and are left out of the
    // listing, although GetRunValue can still read them by name.
    if (!ReadDesktopEntry(e.path().string(), &entry) || !entry.Has(kRunNameKey)) continue;
    run.push_back({kRunKey, entry.Get(kRunNameKey), entry.Get(kRunValueKey)});
  }
  // Run values are sorted by name alone, since they all share kRunKey.
  std::sort(run.begin(), run.end(), [](const RegistryValue& a, const RegistryValue& b) {
    return ToLowerAscii(a.name) < ToLowerAscii(b.name);
  });
  // Run values are appended after every database row rather than merged into its key order.
  out.insert(out.end(), run.begin(), run.end());
  return out;
}

bool RegistryStore::SetRunValue(const std::string& name, const std::string& value) {
  // The value is read as a command line whose first word must be a program; an empty command is
  // refused before any file is written.
  const std::vector<std::string> args = SplitCommandLine(value, true);
  if (args.empty() || args[0].empty()) return false;
  const std::string exec = BuildExec(args);
  if (exec.empty()) return false;
  if (!CreateDirectories(autostartDir_)) return false;
  DesktopEntry entry;
  entry.Set("Type", "Application");
  // An empty name still yields a file, named ".desktop" after sanitizing, and displays as the
  // program.
  entry.Set("Name", name.empty() ? args[0] : name);
  entry.Set("Exec", exec);
  entry.Set("X-GNOME-Autostart-enabled", "true");
  entry.Set(kRunNameKey, name);
  entry.Set(kRunValueKey, value);
  return WriteDesktopEntry(AutostartFile(name), entry, false);
}

bool RegistryStore::GetRunValue(const std::string& name, std::string* out) const {
  DesktopEntry entry;
  if (!ReadDesktopEntry(AutostartFile(name), &entry)) return false;
  std::string value;
  // When the entry lacks the raw value, the command is rebuilt from Exec, so the text may differ
  // from what was first written.
  if (entry.Has(kRunValueKey)) {
    value = entry.Get(kRunValueKey);
  } else {
    // An entry written by someone else: give its command back.
    std::vector<std::string> args;
    if (!entry.Has("Exec") || !ParseExec(entry.Get("Exec"), &args)) return false;
    value = JoinCommandLine(args);
  }
  if (out) *out = value;
  return true;
}

bool RegistryStore::DeleteRunValue(const std::string& name) {
  // Deleting a name that has no autostart file gives false, like a missing value in the database.
  return ::unlink(AutostartFile(name).c_str()) == 0;
}

}  // namespace platform
