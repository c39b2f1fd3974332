#include "platform/RegistryStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/DesktopEntry.h"
#include "platform/MachinePaths.h"
#include "platform/Text.h"

namespace platform {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kRunNameKey = "X-Auro-RunName";
constexpr const char* kRunValueKey = "X-Auro-RunValue";

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

bool IsCleanText(const std::string& text) {
  return IsValidUtf8(text) && text.find('\0') == std::string::npos;
}

// Opens the store; `create` makes the file (and its folder) when missing,
// otherwise a missing file gives no database.
Db OpenDb(const std::string& path, bool create) {
  if (path.empty()) return nullptr;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (!create) return nullptr;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty() && !CreateDirectories(folder)) return nullptr;
  }
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                    SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // Commits survive a power cut only when the journal's deletion is synced.
  sqlite3_exec(db.get(), "PRAGMA synchronous=EXTRA", nullptr, nullptr, nullptr);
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
  if (sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
  return db;
}

Stmt Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
  return Stmt(raw);
}

bool Bind(sqlite3_stmt* st, int index, const std::string& text) {
  return sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

std::string ColumnText(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  const int n = sqlite3_column_bytes(st, col);
  return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A write transaction, rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db), open_(Exec(db, "BEGIN IMMEDIATE")) {}
  ~WriteTransaction() {
    if (open_) Exec(db_, "ROLLBACK");
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  bool ok() const { return open_; }
  bool Commit() {
    if (!open_) return false;
    open_ = false;
    if (Exec(db_, "COMMIT")) return true;
    Exec(db_, "ROLLBACK");
    return false;
  }

 private:
  sqlite3* db_;
  bool open_;
};

// Records `key` and each of its parents ("A", "A\\B", …).
bool InsertKeyWithParents(sqlite3* db, const std::string& key) {
  Stmt st = Prepare(db, "INSERT OR IGNORE INTO reg_keys(key_lc, key) VALUES(?1, ?2)");
  if (!st) return false;
  size_t pos = 0;
  for (;;) {
    pos = key.find('\\', pos);
    const std::string part = key.substr(0, pos);
    sqlite3_reset(st.get());
    if (!Bind(st.get(), 1, ToLowerAscii(part)) || !Bind(st.get(), 2, part) ||
        sqlite3_step(st.get()) != SQLITE_DONE) {
      return false;
    }
    if (pos == std::string::npos) break;
    ++pos;
  }
  return true;
}

bool KeyRowExists(sqlite3* db, const std::string& keyLc) {
  Stmt st = Prepare(db, "SELECT 1 FROM reg_keys WHERE key_lc = ?1");
  return st && Bind(st.get(), 1, keyLc) && sqlite3_step(st.get()) == SQLITE_ROW;
}

}  // namespace

RegistryStore::RegistryStore() : RegistryStore(RegistryStorePath(), AutostartDir()) {}

RegistryStore::RegistryStore(std::string databasePath, std::string autostartDir)
    : databasePath_(std::move(databasePath)), autostartDir_(std::move(autostartDir)) {}

std::string RegistryStore::NormalizeKey(const std::string& key) {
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
  return !norm.empty() && EqualsNoCase(norm, kRunKey);
}

std::string RegistryStore::AutostartFile(const std::string& name) const {
  return autostartDir_ + "/" + SanitizeFileName(ToLowerAscii(name)) + ".desktop";
}

bool RegistryStore::CreateKey(const std::string& key) {
  const std::string norm = NormalizeKey(key);
  if (norm.empty()) return false;
  Db db = OpenDb(databasePath_, true);
  if (!db) return false;
  WriteTransaction tx(db.get());
  return tx.ok() && InsertKeyWithParents(db.get(), norm) && tx.Commit();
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
  if (IsRunKey(norm)) {
    // The Run key itself exists in the store so that it lists like any key.
    return CreateKey(kRunKey) && SetRunValue(name, value);
  }
  Db db = OpenDb(databasePath_, true);
  if (!db) return false;
  WriteTransaction tx(db.get());
  if (!tx.ok() || !InsertKeyWithParents(db.get(), norm)) return false;
  // A new spelling of an existing name keeps the first one for display.
  Stmt st = Prepare(db.get(),
                    "INSERT INTO reg_values(key_lc, name_lc, name, value) VALUES(?1, ?2, ?3, ?4) "
                    "ON CONFLICT(key_lc, name_lc) DO UPDATE SET value = excluded.value");
  if (!st || !Bind(st.get(), 1, ToLowerAscii(norm)) || !Bind(st.get(), 2, ToLowerAscii(name)) ||
      !Bind(st.get(), 3, name) || !Bind(st.get(), 4, value) ||
      sqlite3_step(st.get()) != SQLITE_DONE) {
    return false;
  }
  return tx.Commit();
}

bool RegistryStore::GetString(const std::string& key, const std::string& name,
                              std::string* out) const {
  const std::string norm = NormalizeKey(key);
  if (norm.empty() || !IsCleanText(name)) return false;
  if (IsRunKey(norm)) return GetRunValue(name, out);
  Db db = OpenDb(databasePath_, false);
  if (!db) return false;
  Stmt st = Prepare(db.get(), "SELECT value FROM reg_values WHERE key_lc = ?1 AND name_lc = ?2");
  if (!st || !Bind(st.get(), 1, ToLowerAscii(norm)) || !Bind(st.get(), 2, ToLowerAscii(name)) ||
      sqlite3_step(st.get()) != SQLITE_ROW) {
    return false;
  }
  if (out) *out = ColumnText(st.get(), 0);
  return true;
}

bool RegistryStore::DeleteValue(const std::string& key, const std::string& name) {
  const std::string norm = NormalizeKey(key);
  if (norm.empty() || !IsCleanText(name)) return false;
  if (IsRunKey(norm)) return DeleteRunValue(name);
  Db db = OpenDb(databasePath_, false);
  if (!db) return false;
  WriteTransaction tx(db.get());
  if (!tx.ok() || !KeyRowExists(db.get(), ToLowerAscii(norm))) return false;
  Stmt st = Prepare(db.get(), "DELETE FROM reg_values WHERE key_lc = ?1 AND name_lc = ?2");
  if (!st || !Bind(st.get(), 1, ToLowerAscii(norm)) || !Bind(st.get(), 2, ToLowerAscii(name)) ||
      sqlite3_step(st.get()) != SQLITE_DONE) {
    return false;
  }
  const bool removed = sqlite3_changes(db.get()) > 0;
  return tx.Commit() && removed;
}

std::vector<RegistryValue> RegistryStore::List() const {
  std::vector<RegistryValue> out;
  if (Db db = OpenDb(databasePath_, false)) {
    Stmt st = Prepare(db.get(),
                      "SELECT k.key, v.name, v.value FROM reg_values v "
                      "JOIN reg_keys k ON k.key_lc = v.key_lc ORDER BY v.key_lc, v.name_lc");
    while (st && sqlite3_step(st.get()) == SQLITE_ROW) {
      out.push_back({ColumnText(st.get(), 0), ColumnText(st.get(), 1), ColumnText(st.get(), 2)});
    }
  }
  std::error_code ec;
  std::vector<RegistryValue> run;
  for (const auto& e : std::filesystem::directory_iterator(autostartDir_, ec)) {
    if (e.path().extension() != ".desktop") continue;
    DesktopEntry entry;
    if (!ReadDesktopEntry(e.path().string(), &entry) || !entry.Has(kRunNameKey)) continue;
    run.push_back({kRunKey, entry.Get(kRunNameKey), entry.Get(kRunValueKey)});
  }
  std::sort(run.begin(), run.end(), [](const RegistryValue& a, const RegistryValue& b) {
    return ToLowerAscii(a.name) < ToLowerAscii(b.name);
  });
  out.insert(out.end(), run.begin(), run.end());
  return out;
}

bool RegistryStore::SetRunValue(const std::string& name, const std::string& value) {
  const std::vector<std::string> args = SplitCommandLine(value, true);
  if (args.empty() || args[0].empty()) return false;
  const std::string exec = BuildExec(args);
  if (exec.empty()) return false;
  if (!CreateDirectories(autostartDir_)) return false;
  DesktopEntry entry;
  entry.Set("Type", "Application");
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
  return ::unlink(AutostartFile(name).c_str()) == 0;
}

}  // namespace platform
