// auro-cli finds a damaged store file at start-up (a real SQLite file with a
// page overwritten): it names the file and asks whether to move it aside;
// only a "y" does, and the old file is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/HttpTestOrigin.h"
#include "tests/support/SqliteFiles.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// auro-cli in its own machine root, answering with `input`.
toolstest::ToolRun RunCli(const std::string& root, const std::string& input, const std::string& listUrl) {
  WriteFile(root + "/answer.txt", input);
  return toolstest::RunTool("auro-cli -q -Retries:0 '-XmlUrl:" + listUrl + "'", root, toolstest::kConsoleEnv,
                            root + "/answer.txt");
}

// A database of several pages whose third page is overwritten.
void MakeDamagedDatabase(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  testsupport::MakeSqliteDatabase(path);
  testsupport::DamageSqlitePage(path, 2);
}

std::string Aside(const std::string& path) {
  const fs::path p(path);
  for (const auto& entry : fs::directory_iterator(p.parent_path())) {
    if (entry.path().filename().string().rfind(p.filename().string() + ".damaged-", 0) == 0) {
      return entry.path().string();
    }
  }
  return {};
}

TEST(DamagedStore, TheConsoleNamesTheFileAndMovesItAsideOnlyWhenTold) {
  const struct {
    const char* what;
    const char* file;   // below the machine root
    const char* input;  // what the user types
    bool movedAside;
  } cases[] = {
      {"download database, no", "ProgramData/AuroDownloader/Download.db", "n\n", false},
      {"download database, no answer at all", "ProgramData/AuroDownloader/Download.db", "", false},
      {"download database, yes", "ProgramData/AuroDownloader/Download.db", "y\n", true},
      {"registry store, yes", "registry.db", "YES\n", true},
  };
  testsupport::HttpTestOrigin list("no list here");
  list.AddFault({.kind = testsupport::OriginFault::kStatus, .status = 404});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir root;
    const std::string path = root.path() + "/" + c.file;
    MakeDamagedDatabase(path);
    const std::string damaged = ReadFile(path);

    const toolstest::ToolRun run = RunCli(root.path(), c.input, list.Url("/GameList.xml"));
    EXPECT_NE(run.out.find("文件 " + path + " 已损坏 ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("把它移到一边 (保留旧文件) 并使用一个新文件吗? [y/N]"), std::string::npos) << run.out;
    const std::string aside = Aside(path);
    if (c.movedAside) {
      // Started with a fresh file and went on (to the list, which is not there).
      EXPECT_EQ(run.code, 3) << run.out;
      ASSERT_FALSE(aside.empty());
      EXPECT_EQ(ReadFile(aside), damaged);
      EXPECT_NE(ReadFile(path), damaged);
    } else {
      EXPECT_EQ(run.code, 1) << run.out;
      EXPECT_NE(run.out.find("程序无法继续。"), std::string::npos) << run.out;
      EXPECT_TRUE(aside.empty()) << aside;
      EXPECT_EQ(ReadFile(path), damaged);
    }
  }
}

}  // namespace
