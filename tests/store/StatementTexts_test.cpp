// The statement texts the database runs, as SQLite sees them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gamelist/GameInfo.h"
#include "store/DownloadDb.h"
#include "tests/support/TempDir.h"

namespace {

// Each case runs one call and compares the whole ordered list of SQL texts reported, so an extra,
// missing or reordered statement fails just as a changed text does.
TEST(DownloadDbStatements, AreTheProgramsTexts) {
  testsupport::TempDir dir;
  CDownloadDb db;
  ASSERT_TRUE(db.OpenDatabase(dir.path()));
  std::vector<std::string> seen;
  // The lambda holds `seen` by reference, so the observer must be detached before `seen` is
  // destroyed.
  db.ObserveStatements([&seen](const std::string& sql) { seen.push_back(sql); });

  GameInfo info;
  // Every case uses game 4000, so all act on one row and their order matters.
  info.GameID = 4000;
  struct Case {
    std::function<void()> run;
    std::vector<std::string> statements;
  };
  const std::string selectRow = "SELECT * FROM t_config_info_ex WHERE nId = ?";
  // Order is significant: the first UpdateGameInfo finds no row and inserts while the second finds
  // it and updates; the two UpdateDownPath cases do the same for the config row.
  const std::vector<Case> cases = {
      {[&] { db.UpdateGameInfo(info); },
       {"SELECT * FROM t_download_info WHERE nGameId = ?",
        "INSERT INTO t_download_info(nGameId, nChannelId, nGameSize, sGameName, sVersion, "
        "sGameFileName, sDownloadUrl, sGameReg,sInstallName, sSilenceInstallPath) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"}},
      {[&] { db.UpdateGameInfo(info); },
       {"SELECT * FROM t_download_info WHERE nGameId = ?",
        "UPDATE t_download_info SET nChannelId=?, nGameSize=?, sGameName=?, sVersion=?, "
        "sGameFileName=?, sDownloadUrl=?, sGameReg=?,sInstallName=?, sSilenceInstallPath=? "
        "WHERE nGameId=?"}},
      {[&] { db.UpdateDownloadingInfo(4000, 1, 2); },
       {"UPDATE t_download_info SET nDownProgress = ?, nDownLen = ? WHERE nGameId = ?"}},
      {[&] { db.GetDownProgress(4000); }, {"SELECT nDownProgress FROM t_download_info WHERE nGameId = ?"}},
      {[&] { db.GetDownLen(4000); }, {"SELECT nDownLen FROM t_download_info WHERE nGameId = ?"}},
      {[&] { db.UpdateDownUsedSecond(4000, 1); },
       {"UPDATE t_download_info SET nDownUsedSecond = ? WHERE nGameId = ?"}},
      {[&] { db.GetDownUsedSecond(4000); }, {"SELECT nDownUsedSecond FROM t_download_info WHERE nGameId = ?"}},
      {[&] { db.UpdateDownUsedTime(4000, 1); },
       {"UPDATE t_download_info SET nDownUsedTime = ? WHERE nGameId = ?"}},
      {[&] { db.GetDownUsedTime(4000); }, {"SELECT nDownUsedTime FROM t_download_info WHERE nGameId = ?"}},
      {[&] { db.UpdateDownFileName(4000, "f"); },
       {"UPDATE t_download_info SET sDownFileName = ? WHERE nGameId = ?"}},
      {[&] { std::string s; db.GetDownFileName(4000, s); },
       {"SELECT sDownFileName FROM t_download_info WHERE nGameId = ?"}},
      {[&] { db.UpdateDownStartDate(4000, "d"); },
       {"UPDATE t_download_info SET sDownStartDate = ? WHERE nGameId = ?"}},
      {[&] { db.GetDownStartDate(4000); }, {"SELECT sDownStartDate FROM t_download_info WHERE nGameId = ?"}},
      {[&] { db.UpdateDownEndDate(4000, "d"); },
       {"UPDATE t_download_info SET sDownEndDate = ? WHERE nGameId = ?"}},
      {[&] { db.GetDownEndDate(4000); }, {"SELECT sDownEndDate FROM t_download_info WHERE nGameId = ?"}},
      {[&] { db.UpdateDownPath("p"); },
       {selectRow, "INSERT INTO  t_config_info_ex(nId, sDownloadPath) VALUES(?, ?)"}},
      {[&] { db.UpdateDownPath("p"); },
       {selectRow, "UPDATE t_config_info_ex SET sDownloadPath = ? WHERE nId = ?"}},
      {[&] { db.GetDownPath(); }, {"SELECT sDownloadPath FROM t_config_info_ex WHERE nId = ?"}},
  };
  for (const Case& c : cases) {
    // Cleared before each run so only that case's statements are compared.
    seen.clear();
    c.run();
    // EXPECT rather than ASSERT, so every mismatching case is reported, not just the first.
    EXPECT_EQ(seen, c.statements);
  }

  // The int settings follow one pattern with their column names.
  struct Setting {
    // Spliced into the expected texts, so it must match the program's column spelling exactly.
    const char* column;
    std::function<void()> set, get;
  };
  const std::vector<Setting> settings = {
      {"nAutoDownload", [&] { db.UpdateAutoDownOption(1); }, [&] { db.GetAutoDownOption(); }},
      {"nExitOption", [&] { db.UpdateExitOption(1); }, [&] { db.GetExitOption(); }},
      {"nExitLimit", [&] { db.UpdateExitLimit(1); }, [&] { db.GetExitLimit(); }},
      {"nDownLimit", [&] { db.UpdateDownLimit(1); }, [&] { db.GetDownLimit(); }},
      {"nUploadLimit", [&] { db.UpdateUploadLimit(1); }, [&] { db.GetUploadLimit(); }},
      {"nUseDownLimit", [&] { db.UpdateUseDownLimit(1); }, [&] { db.GetUseDownLimit(); }},
      {"nUseUploadLimit", [&] { db.UpdateUseUploadLimit(1); }, [&] { db.GetUseUploadLimit(); }},
  };
  // Each setting is checked twice: its setter must look up the config row and then update the
  // column, and its getter must issue one SELECT of that column.
  for (const Setting& s : settings) {
    const std::string column = s.column;
    seen.clear();
    s.set();
    // Only the UPDATE form is expected, which relies on the config row created by the
    // UpdateDownPath cases above.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        selectRow, "UPDATE t_config_info_ex SET " + column + " = ? WHERE nId = ?"}));
    seen.clear();
    s.get();
    EXPECT_EQ(seen, std::vector<std::string>{"SELECT " + column + " FROM t_config_info_ex WHERE nId = ?"});
  }
  // An empty function detaches the observer before `seen` goes out of scope.
  db.ObserveStatements({});
}

}  // namespace
