/*
 * Checks that the data folder is built under the root named by AURO_MACHINE_ROOT and created on
 * disk, and that each fixed file and folder name is joined onto the cached folder.
 */
#include "app/AppPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempDir.h"

TEST(AppPathsTest, DataFolderUnderTheMachineRoot) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv root("AURO_MACHINE_ROOT", dir / "m");
  const std::string folder = app::BuildAppDataFolder();
  EXPECT_EQ(folder, dir / "m/ProgramData/AuroDownloader/");
  struct stat st{};
  EXPECT_EQ(stat(folder.c_str(), &st), 0) << "made with its parents";
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(AppPathsTest, FixedNames) {
  EXPECT_STREQ(app::kDatabaseFileName, "Download.db");
  EXPECT_STREQ(app::kGameListFileName, "GameList.xml");
  EXPECT_STREQ(app::kAppLogFolderName, "log//");
  EXPECT_STREQ(app::kEngineLogFolderName, "log/");
  EXPECT_STREQ(app::kDumpFileName, "Varnel.dmp");
  // The cached folder and the names under it.
  testsupport::TempDir dir;
  testsupport::ScopedEnv root("AURO_MACHINE_ROOT", dir / "m");
  // GetAppDataFolder keeps the folder of its first call in the process, so the names are checked
  // against what it returns, not against dir.
  const std::string base = GetAppDataFolder();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(app::DatabasePath(), base + "Download.db");
  EXPECT_EQ(app::GameListPath(), base + "GameList.xml");
  EXPECT_EQ(app::AppLogFolder(), base + "log//");
  EXPECT_EQ(app::EngineLogFolder(), base + "log/");
  EXPECT_EQ(app::DumpPath(), base + "log/Varnel.dmp");
  EXPECT_EQ(GetAppDataFolder(), base) << "built once per process";
}
