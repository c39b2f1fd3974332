/*
 * Checks CDownloadDb, which keeps per-game download rows in t_download_info and one settings row
 * in t_config_info_ex, against a real SQLite file in a temporary folder. RawDb opens a second
 * connection on the same file to inspect rows, plant data or hold locks as another program would.
 * The tests cover the generated CREATE statements, first and later opening, failing or waiting
 * under another connection's lock, getter failure values and log lines, upserts that keep other
 * columns, writes batched in one transaction, text that is not UTF-8, a never-opened store, and
 * the UTL::SQLTransaction guard.
 */
#include "store/DownloadDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gamelist/GameInfo.h"
#include "platform/SQLTransaction.h"
#include "tests/store/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::LogCapture;
using testsupport::TempDir;

// A second connection on the same file, as another program would hold it.
class RawDb {
 public:
  // Opens read-write and creates the file if absent, so a second connection can exist before
  // CDownloadDb has made its tables.
  explicit RawDb(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  // The _v2 close defers the real close until any unfinalized statements are finalized.
  ~RawDb() { sqlite3_close_v2(db_); }
  // Returns the SQLite result code, SQLITE_OK on success, so lock conflicts show as a nonzero
  // code.
  int Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  // Column 0 of every row, as text.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    // A statement that fails to prepare yields an empty list, the same as a query with no rows.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // A NULL value has no text, so it is kept as an empty string.
      out.emplace_back(text ? text : "");
    }
    sqlite3_finalize(stmt);
    return out;
  }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

GameInfo SampleGame() {
  GameInfo info;
  info.GameID = 4000;
  info.ChannelID = 7;
  info.GameSize = 5000000000LL;  // above 4 GiB
  // A non-ASCII name checks that UTF-8 text is stored and read back unchanged.
  info.GameName = "奥罗传说";
  info.VersionNo = "1.0.3";
  info.GameFileName = "auro.zip";
  info.DownUrl = "http://127.0.0.1/auro.zip";
  info.RegUrl = "SOFTWARE\\Auro";
  info.InstallName = "auro.exe";
  info.SilenceInstallPath = "bin";
  return info;
}

TEST(DownloadDbSchema, CreateStatementsFollowTheColumnTables) {
  // Compared by prefix and suffix: rfind at position 0 tests the start, and substr of the last
  // characters tests the end.
  const std::string info = CDownloadDb::CreateDownloadInfoSql();
  EXPECT_EQ(info.rfind("CREATE TABLE t_download_info (nGameId INTEGER PRIMARY KEY,"
                       "nChannelId INTEGER DEFAULT 0 NOT NULL,", 0), 0u) << info;
  // The numbered reserve columns sit between the fixed columns and sGameName.
  EXPECT_NE(info.find(",nReserve1 INTEGER DEFAULT 0 NOT NULL,nReserve2 "), std::string::npos);
  EXPECT_NE(info.find("nReserve8 INTEGER DEFAULT 0 NOT NULL,sGameName VARCHAR DEFAULT '' NOT NULL,"),
            std::string::npos);
  const std::string tail = "sReserve5 VARCHAR DEFAULT '' NOT NULL)";
  EXPECT_EQ(info.substr(info.size() - tail.size()), tail);

  const std::string config = CDownloadDb::CreateConfigInfoSql();
  EXPECT_EQ(config.rfind("CREATE TABLE t_config_info_ex (nId INTEGER PRIMARY KEY,"
                         "nUseP2P INTEGER DEFAULT 1 NOT NULL,nAutoDownload INTEGER DEFAULT 1 NOT NULL,"
                         "nExitOption INTEGER DEFAULT 0 NOT NULL,", 0), 0u) << config;
  EXPECT_NE(config.find("nReserve5 INTEGER DEFAULT 0 NOT NULL,sDownloadPath VARCHAR DEFAULT '' NOT NULL,"
                        "sReserve1 VARCHAR"), std::string::npos);
  const std::string configTail = "sReserve8 VARCHAR DEFAULT '' NOT NULL)";
  EXPECT_EQ(config.substr(config.size() - configTail.size()), configTail);
}

TEST(DownloadDbOpen, FirstStartCreatesTablesSecondStartFindsThem) {
  TempDir dir;
  LogCapture log;
  const std::string folder = dir / "data/AuroDownloader";  // missing parents are created
  {
    CDownloadDb db;
    // Opening an empty folder creates Download.db and both tables.
    ASSERT_TRUE(db.OpenDatabase(folder));
    EXPECT_EQ(db.Path(), folder + "/Download.db");
    EXPECT_TRUE(db.TableExists("t_download_info"));
    EXPECT_TRUE(db.TableExists("t_config_info_ex"));
    EXPECT_FALSE(db.TableExists("t_other"));
  }
  // The path line is logged once the store has opened.
  EXPECT_TRUE(log.Contains("DB path[" + folder + "/Download.db]"));
  RawDb raw(folder + "/Download.db");
  // SQLite keeps each CREATE statement verbatim, so the stored text must match the generated
  // string exactly.
  EXPECT_EQ(raw.Column("SELECT sql FROM sqlite_master WHERE name='t_download_info'"),
            std::vector<std::string>{CDownloadDb::CreateDownloadInfoSql()});
  EXPECT_EQ(raw.Column("SELECT sql FROM sqlite_master WHERE name='t_config_info_ex'"),
            std::vector<std::string>{CDownloadDb::CreateConfigInfoSql()});
  // Both tables start empty; the settings row is only inserted by a first setter.
  EXPECT_TRUE(raw.Column("SELECT nGameId FROM t_download_info").empty());
  EXPECT_TRUE(raw.Column("SELECT nId FROM t_config_info_ex").empty());

  // Second start: the marker row survives, nothing is created again.
  ASSERT_EQ(raw.Exec("INSERT INTO t_download_info(nGameId) VALUES(4000)"), SQLITE_OK);
  CDownloadDb again;
  // A trailing slash names the same file, as the count and the marker row below show.
  ASSERT_TRUE(again.OpenDatabase(folder + "/"));
  // Two entries means only the two tables exist, so nothing was created a second time.
  EXPECT_EQ(raw.Column("SELECT count(*) FROM sqlite_master"), std::vector<std::string>{"2"});
  EXPECT_EQ(raw.Column("SELECT nGameId FROM t_download_info"), std::vector<std::string>{"4000"});
}

TEST(DownloadDbOpen, RefusesEmptyFolderAndUnopenableFile) {
  TempDir dir;
  LogCapture log;
  CDownloadDb db;
  // An empty folder is refused before any file is touched.
  EXPECT_FALSE(db.OpenDatabase(std::string()));
  EXPECT_TRUE(log.Contains("DB Get file save dir [FAILED]."));
  EXPECT_FALSE(db.IsOpen());

  // "Download.db" is a folder here, so SQLite cannot open it.
  std::filesystem::create_directories(dir / "Download.db");
  // The folder path is usable, but the file inside is a directory, so the failure comes from
  // SQLite itself.
  EXPECT_FALSE(db.OpenDatabase(dir.path()));
  EXPECT_TRUE(log.Contains("Open sqlite db [FAILED]!"));
  // A failed open leaves the store closed, even after an earlier failure.
  EXPECT_FALSE(db.IsOpen());
}

TEST(DownloadDbOpen, FailsWhileAnotherConnectionHoldsTheWriteLock) {
  struct Case {
    const char* name;
    bool tablesExist;
    const char* expectedLine;  // nullptr: no extra line expected
  };
  const Case cases[] = {
      {"first start", false, "Create table t_download_info [FAILED]."},
      {"second start", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LogCapture log;
    // In the second-start case the tables are made first, in their own scope, so that connection
    // is closed before the lock is taken.
    if (c.tablesExist) {
      CDownloadDb first;
      ASSERT_TRUE(first.OpenDatabase(dir.path()));
    }
    // On first start this connection creates an empty Download.db, so the store finds a file
    // without tables.
    RawDb other(dir / "Download.db");
    // BEGIN IMMEDIATE takes the write lock at once, so any write by the store fails while it is
    // held.
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);

    CDownloadDb db;
    // Opening fails in both cases, though only the first start must log the line about creating
    // the table.
    EXPECT_FALSE(db.OpenDatabase(dir.path()));
    if (c.expectedLine) {
      EXPECT_TRUE(log.Contains(c.expectedLine)) << log.Text();
    }
    EXPECT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    // Nothing half-made stays behind for the next start.
    CDownloadDb next;
    // Once the lock is released the next start opens normally, so the failed open left nothing
    // that blocks it.
    EXPECT_TRUE(next.OpenDatabase(dir.path()));
  }
}

TEST(DownloadDbOpen, WaitsForALockHeldForAMoment) {
  // Another program's exclusive transaction, held for a moment at start-up
  // and while a setting is written.
  TempDir dir;
  {
    CDownloadDb first;
    ASSERT_TRUE(first.OpenDatabase(dir.path()));
  }
  for (const char* what : {"open", "update"}) {
    SCOPED_TRACE(what);
    CDownloadDb db;
    if (std::string(what) == "update") {
      // In the update case the store opens before the lock is taken, so only the write meets the
      // lock.
      ASSERT_TRUE(db.OpenDatabase(dir.path()));
    }
    RawDb other(dir / "Download.db");
    // BEGIN EXCLUSIVE blocks readers as well as writers until the commit 300 ms later on the other
    // thread.
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    std::thread release([&other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      other.Exec("COMMIT");
    });
    // Success here means the call waited for the lock to clear instead of failing at once.
    const bool ok = std::string(what) == "open" ? db.OpenDatabase(dir.path()) : db.UpdateDownPath("/games");
    // Joined before other leaves scope, since the thread holds a reference to it.
    release.join();
    EXPECT_TRUE(ok);
  }
}

class DownloadDbTest : public ::testing::Test {
 protected:
  // Each test gets a freshly opened store in its own folder; dir_ is declared first, so it is
  // destroyed after db_.
  void SetUp() override { ASSERT_TRUE(db_.OpenDatabase(dir_.path())); }
  TempDir dir_;
  CDownloadDb db_;
};

TEST_F(DownloadDbTest, SettingsBeforeTheRowExistFailWithTheirFailureValues) {
  LogCapture log;
  // Without a settings row each getter fails and returns its failure value: 1 for the
  // auto-download and exit options, 0 for the limits, empty for the path.
  EXPECT_EQ(db_.GetAutoDownOption(), 1);
  EXPECT_EQ(db_.GetExitOption(), 1);
  EXPECT_EQ(db_.GetExitLimit(), 0);
  EXPECT_EQ(db_.GetDownLimit(), 0);
  EXPECT_EQ(db_.GetUploadLimit(), 0);
  EXPECT_EQ(db_.GetUseDownLimit(), 0);
  EXPECT_EQ(db_.GetUseUploadLimit(), 0);
  EXPECT_EQ(db_.GetDownPath(), "");
  for (const char* line :
       {"Get Auto Down Option [FAILED].", "Get Exit Option [FAILED].", "Get Exit Limit [FAILED].",
        "Get Down Limit [FAILED].", "Get Upload Limit Option [FAILED].",
        "Get Use Down Limit Option [FAILED].", "Get Use Upload Limit Option [FAILED].",
        "Get Down Path [FAILED]."}) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }

  // The first setter inserts the row; the others then read the defaults.
  ASSERT_TRUE(db_.UpdateDownPath("/games/下载"));
  // 101 is SQLITE_DONE, the result of a completed INSERT.
  EXPECT_TRUE(log.Contains("Insert Down Path ret[101]."));
  EXPECT_EQ(db_.GetDownPath(), "/games/下载");
  EXPECT_EQ(db_.GetAutoDownOption(), 1);
  // The exit option now reads 0, its column default, where it read 1 as a failure value before.
  EXPECT_EQ(db_.GetExitOption(), 0);
  EXPECT_EQ(db_.GetDownLimit(), 0);
}

TEST_F(DownloadDbTest, SettingsUpsertOneColumnAndKeepTheOthers) {
  struct Setting {
    const char* name;
    std::function<bool(int)> set;
    std::function<int()> get;
  };
  const std::vector<Setting> settings = {
      {"Auto Down Option", [&](int v) { return db_.UpdateAutoDownOption(v); }, [&] { return db_.GetAutoDownOption(); }},
      {"Exit Option", [&](int v) { return db_.UpdateExitOption(v); }, [&] { return db_.GetExitOption(); }},
      {"Exit Limit", [&](int v) { return db_.UpdateExitLimit(v); }, [&] { return db_.GetExitLimit(); }},
      {"Down Limit", [&](int v) { return db_.UpdateDownLimit(v); }, [&] { return db_.GetDownLimit(); }},
      {"Upload Limit", [&](int v) { return db_.UpdateUploadLimit(v); }, [&] { return db_.GetUploadLimit(); }},
      {"Use Down Limit", [&](int v) { return db_.UpdateUseDownLimit(v); }, [&] { return db_.GetUseDownLimit(); }},
      {"Use Upload Limit", [&](int v) { return db_.UpdateUseUploadLimit(v); }, [&] { return db_.GetUseUploadLimit(); }},
  };
  LogCapture log;
  int value = 11;
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    // Compared by address, so only the first entry of the list counts as first.
    const bool first = &s == &settings.front();
    ASSERT_TRUE(s.set(value));
    // Only the first setter finds no row and inserts; each later one updates that same row.
    EXPECT_TRUE(log.Contains(std::string(first ? "Insert " : "Update ") + s.name + " ret[101]."));
    EXPECT_EQ(s.get(), value);
    ++value;
  }
  // Every column kept its own value through the later updates.
  value = 11;
  // Values 11 to 17 still read back one per column, so each update changed only its own column.
  for (const Setting& s : settings) EXPECT_EQ(s.get(), value++) << s.name;
  RawDb raw(db_.Path());
  EXPECT_EQ(raw.Column("SELECT count(*) FROM t_config_info_ex"), std::vector<std::string>{"1"});
  // nUseP2P was never set and keeps its default of 1 in the single row with nId 1.
  EXPECT_EQ(raw.Column("SELECT nUseP2P FROM t_config_info_ex WHERE nId = 1"),
            std::vector<std::string>{"1"});
}

TEST_F(DownloadDbTest, GameRowInsertThenUpdateKeepsProgressAndDates) {
  LogCapture log;
  GameInfo zero;
  // A default GameInfo has no valid game id and is refused before any statement.
  EXPECT_FALSE(db_.UpdateGameInfo(zero));
  EXPECT_TRUE(log.Contains("Update GameInfo [FAILED]. GameId invalid!"));

  GameInfo info = SampleGame();
  ASSERT_TRUE(db_.UpdateGameInfo(info));
  // The first call inserts the row for game 4000; the second call below updates it.
  EXPECT_TRUE(log.Contains("Insert GameInfo ret[101]."));
  // 4500000000 exceeds 32 bits, so the length column must hold 64-bit values.
  ASSERT_TRUE(db_.UpdateDownloadingInfo(4000, 42, 4500000000LL));
  ASSERT_TRUE(db_.UpdateDownStartDate(4000, "2014-10-15 09:30:01"));
  ASSERT_TRUE(db_.UpdateDownEndDate(4000, "2014-10-15 10:30:01"));
  ASSERT_TRUE(db_.UpdateDownUsedSecond(4000, 3600));
  ASSERT_TRUE(db_.UpdateDownUsedTime(4000, 3));
  ASSERT_TRUE(db_.UpdateDownFileName(4000, "/games/auro.zip.p2p"));

  info.GameName = "奥罗传说 第二版";
  info.VersionNo = "1.0.4";
  info.ChannelID = 8;
  info.GameSize = 6000000000LL;
  // Updating the game's description fields must leave the progress, length, dates and file name
  // written above untouched.
  ASSERT_TRUE(db_.UpdateGameInfo(info));
  EXPECT_TRUE(log.Contains("Update GameInfo ret[101]."));

  EXPECT_EQ(db_.GetDownProgress(4000), 42);
  EXPECT_EQ(db_.GetDownLen(4000), 4500000000LL);
  EXPECT_EQ(db_.GetDownStartDate(4000), "2014-10-15 09:30:01");
  EXPECT_EQ(db_.GetDownEndDate(4000), "2014-10-15 10:30:01");
  EXPECT_EQ(db_.GetDownUsedSecond(4000), 3600);
  EXPECT_EQ(db_.GetDownUsedTime(4000), 3);
  std::string file;
  ASSERT_TRUE(db_.GetDownFileName(4000, file));
  EXPECT_EQ(file, "/games/auro.zip.p2p");

  RawDb raw(db_.Path());
  // Each descriptive column joined with "|"; a one-element result also shows only one row exists
  // and that nGameSize keeps 6000000000 exactly.
  EXPECT_EQ(raw.Column("SELECT sGameName || '|' || sVersion || '|' || nChannelId || '|' || nGameSize"
                       " || '|' || sGameFileName || '|' || sDownloadUrl || '|' || sGameReg || '|' ||"
                       " sInstallName || '|' || sSilenceInstallPath FROM t_download_info"),
            std::vector<std::string>{"奥罗传说 第二版|1.0.4|8|6000000000|auro.zip|"
                                     "http://127.0.0.1/auro.zip|SOFTWARE\\Auro|auro.exe|bin"});
}

TEST_F(DownloadDbTest, WritesTogetherLandInOneTransaction) {
  GameInfo info = SampleGame();
  bool inTransaction = false;
  // WriteTogether runs the callback inside one transaction, active during the callback and ended
  // afterwards.
  EXPECT_TRUE(db_.WriteTogether([&] {
    inTransaction = db_.InTransaction();
    db_.UpdateGameInfo(info);
    db_.UpdateDownUsedTime(4000, 5);
  }));
  EXPECT_TRUE(inTransaction);
  EXPECT_FALSE(db_.InTransaction());
  EXPECT_EQ(db_.GetDownUsedTime(4000), 5);

  // Another connection holds the write lock: no transaction begins, and each
  // write fails on its own, as it would outside.
  RawDb other(dir_ / "Download.db");
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  bool ran = false;
  // With the write lock held elsewhere, WriteTogether returns false but still runs the callback
  // outside a transaction.
  EXPECT_FALSE(db_.WriteTogether([&] {
    ran = true;
    // The single write fails on its own lock conflict.
    EXPECT_FALSE(db_.UpdateDownUsedTime(4000, 6));
  }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
  // The failed write left the earlier value 5 in place.
  EXPECT_EQ(db_.GetDownUsedTime(4000), 5);
}

TEST_F(DownloadDbTest, ColumnsOfAMissingGameRow) {
  LogCapture log;
  // Updates of a row that does not exist change nothing and report success.
  EXPECT_TRUE(db_.UpdateDownloadingInfo(4000, 10, 10));
  EXPECT_TRUE(db_.UpdateDownStartDate(4000, "x"));
  // Reads fail with their failure values.
  EXPECT_EQ(db_.GetDownProgress(4000), 0);
  EXPECT_EQ(db_.GetDownLen(4000), 0);
  EXPECT_EQ(db_.GetDownUsedSecond(4000), 0);
  EXPECT_EQ(db_.GetDownUsedTime(4000), 0);
  EXPECT_EQ(db_.GetDownStartDate(4000), "");
  EXPECT_EQ(db_.GetDownEndDate(4000), "");
  std::string file = "unchanged";
  // On failure the out parameter is left as it was.
  EXPECT_FALSE(db_.GetDownFileName(4000, file));
  EXPECT_EQ(file, "unchanged");
  for (const char* line : {"Get Down Progress [FAILED].", "Get Down Len [FAILED].",
                           "Get Down Used Second [FAILED].", "Get Down Used Time [FAILED].",
                           "Get Down Start Date [FAILED].", "Get Down End Date [FAILED].",
                           "Get Down File Name [FAILED]."}) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
}

TEST_F(DownloadDbTest, TextThatIsNotUtf8IsStoredAndReadAsEmpty) {
  ASSERT_TRUE(db_.UpdateGameInfo(SampleGame()));
  // Written by another program: bytes that are not UTF-8 read back as empty.
  RawDb raw(db_.Path());
  // CAST to TEXT stores the bytes as they are, malformed UTF-8 included.
  ASSERT_EQ(raw.Exec("UPDATE t_download_info SET sDownStartDate = CAST(X'C328FF' AS TEXT)"),
            SQLITE_OK);
  EXPECT_EQ(db_.GetDownStartDate(4000), "");
  // Handed in by a caller: bound as the empty text.
  ASSERT_TRUE(db_.UpdateDownEndDate(4000, std::string("\xC3\x28\xFF")));
  EXPECT_EQ(raw.Column("SELECT length(sDownEndDate) FROM t_download_info"),
            std::vector<std::string>{"0"});
}

TEST(DownloadDbClosed, EveryOperationFailsAtItsFirstStatement) {
  LogCapture log;
  // With no connection, each operation fails while preparing its first statement, and getters
  // return their failure values.
  CDownloadDb db;  // never opened
  GameInfo info = SampleGame();
  EXPECT_FALSE(db.UpdateGameInfo(info));
  EXPECT_FALSE(db.UpdateDownloadingInfo(4000, 1, 1));
  EXPECT_FALSE(db.UpdateDownUsedTime(4000, 1));
  EXPECT_EQ(db.GetDownLen(4000), 0);
  EXPECT_FALSE(db.UpdateDownPath("x"));
  EXPECT_EQ(db.GetExitOption(), 1);
  // TableExists also reports false without a connection.
  EXPECT_FALSE(db.TableExists("t_download_info"));
  for (const char* line :
       {"Update GameInfo select_sqlstatement prepare [FAILED].",
        "Update downloading info select_sqlstatement prepare [FAILED].",
        "Update Down Used Time select_sqlstatement prepare [FAILED].",
        "Get Down Len select_sqlstatement prepare [FAILED].",
        "Update Down Path select_sqlstatement prepare [FAILED].",
        "Get Exit Option select_sqlstatement prepare [FAILED]."}) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
}

TEST(SQLTransaction, BeginEndAndRollbackOnDestruction) {
  TempDir dir;
  RawDb raw(dir / "t.db");
  ASSERT_EQ(raw.Exec("CREATE TABLE t (v INTEGER)"), SQLITE_OK);
  {
    // With a null connection, Begin and End both return 1 without doing anything.
    UTL::SQLTransaction none(nullptr);
    EXPECT_EQ(none.Begin("BEGIN IMMEDIATE"), 1);
    EXPECT_EQ(none.End("COMMIT"), 1);
  }
  {
    UTL::SQLTransaction t(raw.get());
    // End before Begin returns 1, as does a second Begin while one is active.
    EXPECT_EQ(t.End("COMMIT"), 1);  // not active
    ASSERT_EQ(t.Begin("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(t.Begin("BEGIN IMMEDIATE"), 1);  // already active
    ASSERT_EQ(raw.Exec("INSERT INTO t VALUES(1)"), SQLITE_OK);
  }  // rolled back
  // The guard left scope while active, so the insert was rolled back and the table is still empty.
  EXPECT_EQ(raw.Column("SELECT count(*) FROM t"), std::vector<std::string>{"0"});
  {
    UTL::SQLTransaction t(raw.get());
    ASSERT_EQ(t.Begin("BEGIN"), SQLITE_OK);
    ASSERT_EQ(raw.Exec("INSERT INTO t VALUES(2)"), SQLITE_OK);
    // End commits and clears the active flag, so the destructor has nothing to roll back.
    EXPECT_EQ(t.End("COMMIT"), SQLITE_OK);
    EXPECT_FALSE(t.IsActive());
  }
  // Only the committed row remains.
  EXPECT_EQ(raw.Column("SELECT v FROM t"), std::vector<std::string>{"2"});
}

}  // namespace
