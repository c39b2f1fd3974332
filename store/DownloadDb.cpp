/*
 * Stores per-game download state and one settings row in an SQLite file. OpenDatabase must succeed
 * first: it opens the file, sets the busy timeout and sync level, and creates any missing table
 * from the column lists, whose CREATE text BuildCreateSql assembles. Per-game getters and setters
 * go through RunGameUpdate and SelectGameColumn, each preparing, binding by position and stepping
 * one statement. Settings go through UpsertSetting and SelectSetting, which splice a column name
 * from a SettingNames record into the SQL. All methods share the one connection db_, and each
 * failure is logged through AppLog and returned as false, zero, empty or a caller-given value.
 */
#include "store/DownloadDb.h"

#include <string_view>

#include "gamelist/GameInfo.h"
#include "log/LogManager.h"
#include "platform/MachinePaths.h"
#include "platform/SQLTransaction.h"
#include "platform/SqliteStatement.h"

namespace {

// The same table names are also written out inside the SQL strings and log texts below, so a
// rename must change those too.
constexpr const char* kDownloadInfoTable = "t_download_info";
constexpr const char* kConfigInfoTable = "t_config_info_ex";

// NOT NULL with a DEFAULT means a row inserted with only some of its columns gets 0, 1 or '' in
// all the others.
constexpr const char* kIntPrimaryKey = "INTEGER PRIMARY KEY";
constexpr const char* kIntDefault0 = "INTEGER DEFAULT 0 NOT NULL";
constexpr const char* kIntDefault1 = "INTEGER DEFAULT 1 NOT NULL";
constexpr const char* kTextDefault = "VARCHAR DEFAULT '' NOT NULL";

// The order of entries in a column list is the column order of the CREATE statement, numbered
// groups included.
struct ColumnGroup {
  const char* name;  // a column, or the stem of a numbered reserve group
  const char* type;
  int count;  // 0: a single column; n: name1 ... namen
};

// nGameId as INTEGER PRIMARY KEY makes the game id the row key, so one row exists per game and an
// INSERT of an id already stored fails.
constexpr ColumnGroup kDownloadInfoColumns[] = {
    {"nGameId", kIntPrimaryKey, 0},
    {"nChannelId", kIntDefault0, 0},
    {"nGameSize", kIntDefault0, 0},
    {"nDownProgress", kIntDefault0, 0},
    {"nDownLen", kIntDefault0, 0},
    {"nDownUsedSecond", kIntDefault0, 0},
    {"nDownUsedTime", kIntDefault0, 0},
    {"nReserve", kIntDefault0, 8},
    {"sGameName", kTextDefault, 0},
    {"sVersion", kTextDefault, 0},
    {"sGameFileName", kTextDefault, 0},
    {"sDownloadUrl", kTextDefault, 0},
    {"sGameReg", kTextDefault, 0},
    {"sInstallName", kTextDefault, 0},
    {"sSilenceInstallPath", kTextDefault, 0},
    {"sDownFileName", kTextDefault, 0},
    {"sDownStartDate", kTextDefault, 0},
    {"sDownEndDate", kTextDefault, 0},
    {"sReserve", kTextDefault, 5},
};

// Only nUseP2P and nAutoDownload default to 1; a settings row created by one setter gets the
// defaults in every column that setter does not name.
constexpr ColumnGroup kConfigInfoColumns[] = {
    {"nId", kIntPrimaryKey, 0},
    {"nUseP2P", kIntDefault1, 0},
    {"nAutoDownload", kIntDefault1, 0},
    {"nExitOption", kIntDefault0, 0},
    {"nExitLimit", kIntDefault0, 0},
    {"nDownLimit", kIntDefault0, 0},
    {"nUploadLimit", kIntDefault0, 0},
    {"nUseDownLimit", kIntDefault0, 0},
    {"nUseUploadLimit", kIntDefault0, 0},
    {"nReserve", kIntDefault0, 5},
    {"sDownloadPath", kTextDefault, 0},
    {"sReserve", kTextDefault, 8},
};

// Joins each column as name and type, separated by commas with none before the first: {a INT} and
// {r TEXT, count 2} give "CREATE TABLE t (a INT,r1 TEXT,r2 TEXT)". N is deduced from the array's
// size, so a pointer cannot be passed.
template <size_t N>
std::string BuildCreateSql(const char* table, const ColumnGroup (&groups)[N]) {
  std::string sql = std::string("CREATE TABLE ") + table + " (";
  bool first = true;
  auto add = [&](const std::string& name, const char* type) {
    if (!first) sql += ",";
    first = false;
    sql += name + " " + type;
  };
  for (const ColumnGroup& g : groups) {
    if (g.count == 0) {
      add(g.name, g.type);
    } else {
      for (int i = 1; i <= g.count; ++i) add(g.name + std::to_string(i), g.type);
    }
  }
  return sql + ")";
}

// Shared by the single-column getters and setters below, each passing its own name for the log
// line.
void LogPrepareFailed(const char* name) { AppLog("%s select_sqlstatement prepare [FAILED].", name); }
void LogStepFailed(const char* name) { AppLog("%s [FAILED].", name); }

}  // namespace

// The texts of one settings column: its name and the names used in its log
// lines.
struct CDownloadDb::SettingNames {
  const char* column;
  const char* updateName;   // "Update Down Path"
  const char* insertName;   // "Insert Down Path"
  const char* getName;      // "Get Down Path"
  // Differs from getName only for the upload limit and the two use-limit columns, whose
  // step-failure lines add the word Option.
  const char* getFailName;  // name in the getter's step-failure line
};

namespace {

using Names = const CDownloadDb::SettingNames;

}  // namespace

std::string CDownloadDb::CreateDownloadInfoSql() {
  return BuildCreateSql(kDownloadInfoTable, kDownloadInfoColumns);
}

std::string CDownloadDb::CreateConfigInfoSql() {
  return BuildCreateSql(kConfigInfoTable, kConfigInfoColumns);
}

// Any connection already open is dropped before the new open is tried, so a failed call leaves the
// object closed; path_ is set beforehand, so Path() names the file even then.
bool CDownloadDb::OpenDatabase(const std::string& folderIn) {
  if (folderIn.empty()) {
    AppLog("DB Get file save dir [FAILED].");
    return false;
  }
  std::string folder = folderIn;
  // The folder goes through AppendBackslash before kFileName is joined to it, and
  // CreateDirectories runs before sqlite3_open_v2 would create the file there.
  platform::AppendBackslash(folder);
  platform::CreateDirectories(folder);

  path_ = folder + kFileName;
  AppLog("DB path[%s]", path_.c_str());

  db_.reset();
  sqlite3* raw = nullptr;
  // sqlite3_open_v2 can hand back a handle even when it fails, which is why raw is wrapped before
  // rc is looked at.
  const int rc = sqlite3_open_v2(path_.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  platform::SqliteConnection opened(raw);  // closed again on failure
  if (rc != SQLITE_OK) {
    AppLog("Open sqlite db [FAILED]!");
    return false;
  }
  db_ = std::move(opened);
  // Another program (or a second instance's start-up) may hold the file
  // for a moment: wait for it as the registry store does.
  sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
  // A commit is durable only once the deletion of its journal is: EXTRA syncs
  // the folder after that deletion, where FULL lets a power cut bring the
  // journal back and roll the commit back.
  platform::ExecuteSql(db_.get(), "PRAGMA synchronous=EXTRA");

  // BEGIN IMMEDIATE takes the write lock before the existence checks, so two processes starting
  // together cannot both find a table missing and both create it; the second waits up to
  // kBusyTimeoutMs.
  UTL::SQLTransaction transaction(db_.get());
  transaction.Begin("BEGIN IMMEDIATE");

  // Each table is checked on its own, so a file that holds only one of them gets the other
  // created.
  if (!TableExists(kDownloadInfoTable)) {
    if (platform::ExecuteSql(db_.get(), CreateDownloadInfoSql().c_str()) != SQLITE_OK) {
      AppLog("Create table t_download_info [FAILED].");
      return false;
    }
  }
  if (!TableExists(kConfigInfoTable)) {
    if (platform::ExecuteSql(db_.get(), CreateConfigInfoSql().c_str()) != SQLITE_OK) {
      AppLog("Create table t_config_info_ex [FAILED].");
      return false;
    }
  }
  // True only when the commit succeeds; the early returns above leave the uncommitted transaction
  // to the SQLTransaction object's destructor.
  return transaction.End("COMMIT") == SQLITE_OK;
}

// The name is bound as a parameter rather than pasted into the text. A prepare or bind failure
// returns false, which callers read as a missing table.
bool CDownloadDb::TableExists(const std::string& name) {
  const std::string sql = std::string("SELECT name FROM ") +
                          "sqlite_master WHERE type='table' AND name=?";
  platform::SqliteStatement stmt;
  if (stmt.Prepare(db_.get(), sql) != SQLITE_OK) return false;
  if (stmt.BindText(1, name) != SQLITE_OK) return false;
  return stmt.Step() == SQLITE_ROW;
}

// writes runs while the transaction is open, so each operation it calls joins that transaction
// instead of committing on its own.
bool CDownloadDb::WriteTogether(const std::function<void()>& writes) {
  UTL::SQLTransaction transaction(db_.get());
  transaction.Begin("BEGIN IMMEDIATE");
  writes();
  // If no transaction is active at this point, the writes have already run one by one and false is
  // returned without a commit.
  if (!transaction.IsActive()) return false;
  return transaction.End("COMMIT") == SQLITE_OK;
}

bool CDownloadDb::UpdateGameInfo(const GameInfo& info) {
  // 0 is refused as a game id before any statement is prepared.
  if (info.GameID == 0) {
    AppLog("Update GameInfo [FAILED]. GameId invalid!");
    return false;
  }
  platform::SqliteStatement select;
  if (select.Prepare(db_.get(), "SELECT * FROM t_download_info WHERE nGameId = ?") != SQLITE_OK) {
    AppLog("Update GameInfo select_sqlstatement prepare [FAILED].");
    return false;
  }
  select.BindInt(1, info.GameID);
  // Any step result other than a row, an error included, leads to the INSERT branch.
  const bool exists = select.Step() == SQLITE_ROW;

  // Binds the seven text fields at consecutive positions from first and returns the next free one:
  // from 3 it fills 3 to 9 and returns 10, the placeholder of the WHERE's nGameId.
  auto bindTexts = [&info](platform::SqliteStatement& stmt, int first) {
    stmt.BindText(first++, info.GameName);
    stmt.BindText(first++, info.VersionNo);
    stmt.BindText(first++, info.GameFileName);
    stmt.BindText(first++, info.DownUrl);
    stmt.BindText(first++, info.RegUrl);
    stmt.BindText(first++, info.InstallName);
    stmt.BindText(first++, info.SilenceInstallPath);
    return first;
  };

  platform::SqliteStatement write;
  int ret = 0;
  if (exists) {
    if (write.Prepare(db_.get(),
                      "UPDATE t_download_info SET nChannelId=?, nGameSize=?, sGameName=?, "
                      "sVersion=?, sGameFileName=?, sDownloadUrl=?, sGameReg=?,sInstallName=?, "
                      "sSilenceInstallPath=? WHERE nGameId=?") != SQLITE_OK) {
      AppLog("Update GameInfo update_sqlstatement prepare [FAILED].");
      return false;
    }
    write.BindInt(1, info.ChannelID);
    write.BindInt64(2, info.GameSize);
    const int next = bindTexts(write, 3);
    write.BindInt(next, info.GameID);
    ret = write.Step();
    AppLog("Update GameInfo ret[%d].", ret);
  } else {
    if (write.Prepare(db_.get(),
                      "INSERT INTO t_download_info(nGameId, nChannelId, nGameSize, sGameName, "
                      "sVersion, sGameFileName, sDownloadUrl, sGameReg,sInstallName, "
                      "sSilenceInstallPath) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") != SQLITE_OK) {
      AppLog("Insert GameInfo insert_sqlstatement prepare [FAILED].");
      return false;
    }
    write.BindInt(1, info.GameID);
    write.BindInt(2, info.ChannelID);
    write.BindInt64(3, info.GameSize);
    // From 4 the texts fill positions 4 to 10, the last of the ten placeholders, so the returned
    // index is not needed here.
    bindTexts(write, 4);
    ret = write.Step();
    AppLog("Insert GameInfo ret[%d].", ret);
  }
  // Only SQLITE_DONE counts as success in either branch; the raw step result is logged either way.
  return ret == SQLITE_DONE;
}

// --- single columns of t_download_info ------------------------------------

template <typename BindValue>
bool CDownloadDb::RunGameUpdate(const char* sql, const char* name, int gameId, BindValue bind) {
  platform::SqliteStatement stmt;
  if (stmt.Prepare(db_.get(), sql) != SQLITE_OK) {
    LogPrepareFailed(name);
    return false;
  }
  bind(stmt);
  // The game id always goes to position 2, so every sql passed here must put the value's
  // placeholder first and nGameId's second.
  stmt.BindInt(2, gameId);
  // An UPDATE that matches no row still steps to SQLITE_DONE, so an unknown game id returns true.
  if (stmt.Step() != SQLITE_DONE) {
    LogStepFailed(name);
    return false;
  }
  return true;
}

bool CDownloadDb::UpdateGameColumn(const char* sql, const char* name, int gameId, int value) {
  // The three overloads differ only in the bind call, chosen by the value's type: int, int64_t or
  // text.
  return RunGameUpdate(sql, name, gameId, [value](platform::SqliteStatement& st) { st.BindInt(1, value); });
}

bool CDownloadDb::UpdateGameColumn(const char* sql, const char* name, int gameId,
                                   int64_t value) {
  return RunGameUpdate(sql, name, gameId,
                       [value](platform::SqliteStatement& st) { st.BindInt64(1, value); });
}

bool CDownloadDb::UpdateGameColumn(const char* sql, const char* name, int gameId,
                                   const std::string& value) {
  // value is captured by reference; the lambda only runs inside RunGameUpdate, before this call
  // returns.
  return RunGameUpdate(sql, name, gameId,
                       [&value](platform::SqliteStatement& st) { st.BindText(1, value); });
}

// The statement belongs to the caller so the selected row can still be read after this returns; a
// game with no row logs a step failure and returns false.
bool CDownloadDb::SelectGameColumn(platform::SqliteStatement& stmt, const char* sql,
                                   const char* name, int gameId) {
  if (stmt.Prepare(db_.get(), sql) != SQLITE_OK) {
    LogPrepareFailed(name);
    return false;
  }
  stmt.BindInt(1, gameId);
  if (stmt.Step() != SQLITE_ROW) {
    LogStepFailed(name);
    return false;
  }
  return true;
}

int64_t CDownloadDb::SelectGameInt(const char* sql, const char* name, int gameId) {
  platform::SqliteStatement stmt;
  return SelectGameColumn(stmt, sql, name, gameId) ? stmt.ColumnInt64(0) : 0;
}

std::string CDownloadDb::SelectGameText(const char* sql, const char* name, int gameId) {
  platform::SqliteStatement stmt;
  return SelectGameColumn(stmt, sql, name, gameId) ? stmt.ColumnText(0) : std::string();
}

// Writes two columns in one statement, so it binds by hand rather than through UpdateGameColumn,
// with the id as the third placeholder.
bool CDownloadDb::UpdateDownloadingInfo(int gameId, int progress, int64_t len) {
  const char* name = "Update downloading info";
  platform::SqliteStatement stmt;
  if (stmt.Prepare(db_.get(),
                   "UPDATE t_download_info SET nDownProgress = ?, nDownLen = ? WHERE nGameId = ?") !=
      SQLITE_OK) {
    LogPrepareFailed(name);
    return false;
  }
  stmt.BindInt(1, progress);
  stmt.BindInt64(2, len);
  stmt.BindInt(3, gameId);
  if (stmt.Step() != SQLITE_DONE) {
    LogStepFailed(name);
    return false;
  }
  return true;
}

int CDownloadDb::GetDownProgress(int gameId) {
  // SelectGameInt reads every integer column as 64 bits; the progress is narrowed to int here.
  return static_cast<int>(SelectGameInt("SELECT nDownProgress FROM t_download_info WHERE nGameId = ?",
                                        "Get Down Progress", gameId));
}

int64_t CDownloadDb::GetDownLen(int gameId) {
  return SelectGameInt("SELECT nDownLen FROM t_download_info WHERE nGameId = ?",
                       "Get Down Len", gameId);
}

bool CDownloadDb::UpdateDownUsedSecond(int gameId, int value) {
  return UpdateGameColumn("UPDATE t_download_info SET nDownUsedSecond = ? WHERE nGameId = ?",
                          "Update Down Used Second", gameId, value);
}

int CDownloadDb::GetDownUsedSecond(int gameId) {
  return static_cast<int>(SelectGameInt("SELECT nDownUsedSecond FROM t_download_info WHERE nGameId = ?",
                                        "Get Down Used Second", gameId));
}

bool CDownloadDb::UpdateDownUsedTime(int gameId, int value) {
  return UpdateGameColumn("UPDATE t_download_info SET nDownUsedTime = ? WHERE nGameId = ?",
                          "Update Down Used Time", gameId, value);
}

int CDownloadDb::GetDownUsedTime(int gameId) {
  return static_cast<int>(SelectGameInt("SELECT nDownUsedTime FROM t_download_info WHERE nGameId = ?",
                                        "Get Down Used Time", gameId));
}

bool CDownloadDb::UpdateDownFileName(int gameId, const std::string& text) {
  return UpdateGameColumn("UPDATE t_download_info SET sDownFileName = ? WHERE nGameId = ?",
                          "Update Down File Name", gameId, text);
}

// Unlike GetDownStartDate, a missing row gives false and leaves text as it was, so an empty stored
// name can be told apart from no row.
bool CDownloadDb::GetDownFileName(int gameId, std::string& text) {
  platform::SqliteStatement stmt;
  if (!SelectGameColumn(stmt, "SELECT sDownFileName FROM t_download_info WHERE nGameId = ?",
                        "Get Down File Name", gameId)) {
    return false;
  }
  text = stmt.ColumnText(0);
  return true;
}

bool CDownloadDb::UpdateDownStartDate(int gameId, const std::string& text) {
  return UpdateGameColumn("UPDATE t_download_info SET sDownStartDate = ? WHERE nGameId = ?",
                          "Update Down Start Date", gameId, text);
}

// An empty result means either no row or an empty stored date; the two cannot be told apart.
std::string CDownloadDb::GetDownStartDate(int gameId) {
  return SelectGameText("SELECT sDownStartDate FROM t_download_info WHERE nGameId = ?",
                        "Get Down Start Date", gameId);
}

bool CDownloadDb::UpdateDownEndDate(int gameId, const std::string& text) {
  return UpdateGameColumn("UPDATE t_download_info SET sDownEndDate = ? WHERE nGameId = ?",
                          "Update Down End Date", gameId, text);
}

std::string CDownloadDb::GetDownEndDate(int gameId) {
  return SelectGameText("SELECT sDownEndDate FROM t_download_info WHERE nGameId = ?",
                        "Get Down End Date", gameId);
}

// --- settings row ---------------------------------------------------------

namespace {

// These column names are pasted into SQL text by UpsertSetting and SelectSetting, since SQL cannot
// bind a column name, and they must match kConfigInfoColumns.
Names kDownPath{"sDownloadPath", "Update Down Path", "Insert Down Path", "Get Down Path",
                "Get Down Path"};
Names kAutoDown{"nAutoDownload", "Update Auto Down Option", "Insert Auto Down Option",
                "Get Auto Down Option", "Get Auto Down Option"};
Names kExitOption{"nExitOption", "Update Exit Option", "Insert Exit Option", "Get Exit Option",
                  "Get Exit Option"};
Names kExitLimit{"nExitLimit", "Update Exit Limit", "Insert Exit Limit", "Get Exit Limit",
                 "Get Exit Limit"};
Names kDownLimit{"nDownLimit", "Update Down Limit", "Insert Down Limit", "Get Down Limit",
                 "Get Down Limit"};
Names kUploadLimit{"nUploadLimit", "Update Upload Limit", "Insert Upload Limit",
                   "Get Upload Limit", "Get Upload Limit Option"};
Names kUseDownLimit{"nUseDownLimit", "Update Use Down Limit", "Insert Use Down Limit",
                    "Get Use Down Limit", "Get Use Down Limit Option"};
Names kUseUploadLimit{"nUseUploadLimit", "Update Use Upload Limit", "Insert Use Upload Limit",
                      "Get Use Upload Limit", "Get Use Upload Limit Option"};

}  // namespace

template <typename Bind>
bool CDownloadDb::UpsertSetting(const SettingNames& names, Bind bind) {
  // The settings row is looked up by kSettingsRowId; its absence, or a failed step, chooses the
  // INSERT branch.
  platform::SqliteStatement select;
  if (select.Prepare(db_.get(), "SELECT * FROM t_config_info_ex WHERE nId = ?") != SQLITE_OK) {
    LogPrepareFailed(names.updateName);
    return false;
  }
  select.BindInt(1, kSettingsRowId);
  const bool exists = select.Step() == SQLITE_ROW;

  platform::SqliteStatement write;
  int ret = 0;
  if (exists) {
    const std::string sql =
        std::string("UPDATE t_config_info_ex SET ") + names.column + " = ? WHERE nId = ?";
    if (write.Prepare(db_.get(), sql) != SQLITE_OK) {
      AppLog("%s update_sqlstatement prepare [FAILED].", names.updateName);
      return false;
    }
    // The value sits at position 1 for the UPDATE but 2 for the INSERT, which is why bind takes
    // the index.
    bind(write, 1);
    write.BindInt(2, kSettingsRowId);
    ret = write.Step();
    AppLog("%s ret[%d].", names.updateName, ret);
  } else {
    // The INSERT names only nId and this column, so the others take their CREATE defaults: a first
    // UpdateDownPath leaves nAutoDownload at 1.
    const std::string sql =
        std::string("INSERT INTO  t_config_info_ex(nId, ") + names.column + ") VALUES(?, ?)";
    if (write.Prepare(db_.get(), sql) != SQLITE_OK) {
      AppLog("%s insert_sqlstatement prepare [FAILED].", names.updateName);
      return false;
    }
    write.BindInt(1, kSettingsRowId);
    bind(write, 2);
    ret = write.Step();
    AppLog("%s ret[%d].", names.insertName, ret);
  }
  return ret == SQLITE_DONE;
}

// Before any setter has created row 1 the step returns no row, so every getter fails and logs its
// getFailName.
bool CDownloadDb::SelectSetting(platform::SqliteStatement& stmt, const SettingNames& names) {
  const std::string sql =
      std::string("SELECT ") + names.column + " FROM t_config_info_ex WHERE nId = ?";
  if (stmt.Prepare(db_.get(), sql) != SQLITE_OK) {
    LogPrepareFailed(names.getName);
    return false;
  }
  stmt.BindInt(1, kSettingsRowId);
  if (stmt.Step() != SQLITE_ROW) {
    LogStepFailed(names.getFailName);
    return false;
  }
  return true;
}

// failureValue stands in when the row is missing or the statement fails: 1 for GetAutoDownOption
// and GetExitOption, 0 for the limits.
int CDownloadDb::GetIntSetting(const SettingNames& names, int failureValue) {
  platform::SqliteStatement stmt;
  if (!SelectSetting(stmt, names)) return failureValue;
  return stmt.ColumnInt(0);
}

namespace {

// Builds the bind function UpsertSetting expects, keeping the int by value and taking the index
// UpsertSetting chooses.
auto BindIntValue(int value) {
  return [value](platform::SqliteStatement& stmt, int index) { stmt.BindInt(index, value); };
}

}  // namespace

bool CDownloadDb::UpdateDownPath(const std::string& path) {
  return UpsertSetting(kDownPath, [&path](platform::SqliteStatement& stmt, int index) {
    stmt.BindText(index, path);
  });
}

std::string CDownloadDb::GetDownPath() {
  platform::SqliteStatement stmt;
  // An empty string comes back both on failure and for a stored empty path, the column's default.
  if (!SelectSetting(stmt, kDownPath)) return {};
  return stmt.ColumnText(0);
}

bool CDownloadDb::UpdateAutoDownOption(int value) { return UpsertSetting(kAutoDown, BindIntValue(value)); }
int CDownloadDb::GetAutoDownOption() { return GetIntSetting(kAutoDown, 1); }
bool CDownloadDb::UpdateExitOption(int value) { return UpsertSetting(kExitOption, BindIntValue(value)); }
int CDownloadDb::GetExitOption() { return GetIntSetting(kExitOption, 1); }
bool CDownloadDb::UpdateExitLimit(int value) { return UpsertSetting(kExitLimit, BindIntValue(value)); }
int CDownloadDb::GetExitLimit() { return GetIntSetting(kExitLimit, 0); }
bool CDownloadDb::UpdateDownLimit(int value) { return UpsertSetting(kDownLimit, BindIntValue(value)); }
int CDownloadDb::GetDownLimit() { return GetIntSetting(kDownLimit, 0); }
bool CDownloadDb::UpdateUploadLimit(int value) { return UpsertSetting(kUploadLimit, BindIntValue(value)); }
int CDownloadDb::GetUploadLimit() { return GetIntSetting(kUploadLimit, 0); }
bool CDownloadDb::UpdateUseDownLimit(int value) { return UpsertSetting(kUseDownLimit, BindIntValue(value)); }
int CDownloadDb::GetUseDownLimit() { return GetIntSetting(kUseDownLimit, 0); }
bool CDownloadDb::UpdateUseUploadLimit(int value) {
  return UpsertSetting(kUseUploadLimit, BindIntValue(value));
}
int CDownloadDb::GetUseUploadLimit() { return GetIntSetting(kUseUploadLimit, 0); }

// sqlite3_get_autocommit returns 0 while an explicit transaction is open; with no connection this
// reports false.
bool CDownloadDb::InTransaction() const { return db_ && sqlite3_get_autocommit(db_.get()) == 0; }

// observer_ is kept even with no connection, but the trace is only registered on an open one;
// OpenDatabase replaces db_ without registering it, so call this after each open.
void CDownloadDb::ObserveStatements(std::function<void(const std::string&)> observer) {
  observer_ = std::move(observer);
  if (!db_) return;
  if (!observer_) {
    // A mask of 0 with no callback turns tracing off on this connection.
    sqlite3_trace_v2(db_.get(), 0, nullptr, nullptr);
    return;
  }
  // The captureless lambda converts to the C callback and this is passed as its context, so each
  // traced statement reaches this object's observer_; sqlite3_sql gives the statement's text with
  // its ? placeholders, not the bound values.
  sqlite3_trace_v2(
      db_.get(), SQLITE_TRACE_STMT,
      [](unsigned type, void* self, void* stmt, void*) -> int {
        auto* db = static_cast<CDownloadDb*>(self);
        if (type == SQLITE_TRACE_STMT && db->observer_) db->observer_(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        return 0;
      },
      this);
}
