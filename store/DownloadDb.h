// The download database "Download.db": one row per game (t_download_info)
// and one row of settings (t_config_info_ex, nId = 1). Every operation is one
// or two single statements on the one connection; failures are logged and
// returned as ordinary values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/SqliteHandle.h"

struct GameInfo;
namespace platform {
class SqliteStatement;
}

class CDownloadDb {
 public:
  static constexpr int kSettingsRowId = 1;
  static constexpr const char* kFileName = "Download.db";
  // How long a statement waits for a lock another connection holds (the
  // registry store's patience).
  static constexpr int kBusyTimeoutMs = 5000;

  CDownloadDb() = default;
  CDownloadDb(const CDownloadDb&) = delete;
  CDownloadDb& operator=(const CDownloadDb&) = delete;

  // Opens (creating if needed) folder + "Download.db" and creates the two
  // tables inside one "BEGIN IMMEDIATE" transaction. True when the commit
  // succeeded. An empty folder is refused. A connection already open is
  // closed first.
  bool OpenDatabase(const std::string& folder);
  // The same on the program's data folder (GetAppDataFolder()).
  bool OpenDatabase();

  bool IsOpen() const { return db_ != nullptr; }
  // True inside a transaction this connection began (WriteTogether).
  bool InTransaction() const;
  // Every statement text this connection runs from now on goes to
  // `observer`, as the program wrote it (diagnostics; an empty function ends
  // it).
  void ObserveStatements(std::function<void(const std::string&)> observer);
  const std::string& Path() const { return path_; }

  bool TableExists(const std::string& name);

  // Game row as a whole: the list fields of `info`, updated or inserted.
  // Progress, lengths and dates of an existing row stay as they are.
  bool UpdateGameInfo(const GameInfo& info);

  // Runs `writes` (operations of this object) as one transaction: "BEGIN
  // IMMEDIATE" before, "COMMIT" after, rolled back when the commit fails.
  // When no transaction can begin, the writes still run one by one. True
  // when they were committed together.
  bool WriteTogether(const std::function<void()>& writes);

  bool UpdateDownloadingInfo(int gameId, int progress, int64_t len);
  int GetDownProgress(int gameId);
  int64_t GetDownLen(int gameId);
  bool UpdateDownUsedSecond(int gameId, int value);
  int GetDownUsedSecond(int gameId);
  bool UpdateDownUsedTime(int gameId, int value);
  int GetDownUsedTime(int gameId);
  bool UpdateDownFileName(int gameId, const std::string& text);
  bool GetDownFileName(int gameId, std::string& text);
  bool UpdateDownStartDate(int gameId, const std::string& text);
  std::string GetDownStartDate(int gameId);
  bool UpdateDownEndDate(int gameId, const std::string& text);
  std::string GetDownEndDate(int gameId);

  // Settings (row nId = 1, created by the first setter).
  bool UpdateDownPath(const std::string& path);
  std::string GetDownPath();
  bool UpdateAutoDownOption(int value);
  int GetAutoDownOption();  // 1 on failure
  bool UpdateExitOption(int value);
  int GetExitOption();  // 1 on failure
  bool UpdateExitLimit(int value);
  int GetExitLimit();
  bool UpdateDownLimit(int value);
  int GetDownLimit();
  bool UpdateUploadLimit(int value);
  int GetUploadLimit();
  bool UpdateUseDownLimit(int value);
  int GetUseDownLimit();
  bool UpdateUseUploadLimit(int value);
  int GetUseUploadLimit();

  // The CREATE statements, built from the column tables.
  static std::string CreateDownloadInfoSql();
  static std::string CreateConfigInfoSql();

 private:
 public:
  // The texts of one settings column (its name and the names in its log lines).
  struct SettingNames;

 private:

  bool UpdateGameColumn(const char* sql, const char* name, int gameId, int value);
  bool UpdateGameColumn(const char* sql, const char* name, int gameId, int64_t value);
  bool UpdateGameColumn(const char* sql, const char* name, int gameId, const std::string& value);
  // Prepares an "UPDATE ... SET col = ? WHERE nGameId = ?", binds the value
  // through `bind` and the game id, and steps it.
  template <typename BindValue>
  bool RunGameUpdate(const char* sql, const char* name, int gameId, BindValue bind);
  // Prepares `sql`, binds the game id and steps; true when a row came back.
  bool SelectGameColumn(platform::SqliteStatement& stmt, const char* sql, const char* name,
                        int gameId);
  // The one column of the game's row; 0 or empty when there is none.
  int64_t SelectGameInt(const char* sql, const char* name, int gameId);
  std::string SelectGameText(const char* sql, const char* name, int gameId);

  template <typename Bind>
  bool UpsertSetting(const SettingNames& names, Bind bind);
  bool SelectSetting(platform::SqliteStatement& stmt, const SettingNames& names);
  int GetIntSetting(const SettingNames& names, int failureValue);

  platform::SqliteConnection db_;
  std::function<void(const std::string&)> observer_;
  std::string path_;
};

// The process-wide database object (created on first use).
CDownloadDb& GetDownloadDb();
