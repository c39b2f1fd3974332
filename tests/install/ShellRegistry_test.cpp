/*
 * Checks the registry emulation kept under AURO_MACHINE_ROOT. String values are written, read and
 * deleted by key and value name, and names match regardless of letter case. Writing to the Run key
 * also creates an autostart launcher. Each test sends the log into its own temp folder so that log
 * lines can be read back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/RegistryStore.h"
#include "tests/support/TempDir.h"

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

class ShellRegistryTest : public ::testing::Test {
 protected:
  // The log folder is given with a trailing slash; Log reads whichever log file is current.
  void SetUp() override { CLogManager::Instance().SetLogPath((dir.path() + "/").c_str()); }
  std::string Log() const { return ReadFile(CLogManager::Instance().CurrentFile()); }

  TempDir dir;
  // Points the store at a fresh machine folder for each test.
  ScopedEnv root{"AURO_MACHINE_ROOT", dir / "machine"};
};

}  // namespace

TEST_F(ShellRegistryTest, WriteReadDelete) {
  std::string out = "untouched";
  EXPECT_FALSE(ReadRegString("SOFTWARE\\AuroDownloader", "path", out));
  // A failed read leaves the output untouched.
  EXPECT_EQ(out, "untouched");

  // A key that does not exist yet is made; a second write replaces.
  ASSERT_TRUE(WriteRegString("SOFTWARE\\AuroDownloader", "path", "/opt/auro"));
  ASSERT_TRUE(WriteRegString("SOFTWARE\\AuroDownloader", "path", "/opt/auro2"));
  // Key and value names differ in letter case from the write and still match.
  ASSERT_TRUE(ReadRegString("software\\aurodownloader", "PATH", out));
  EXPECT_EQ(out, "/opt/auro2");

  const std::string log = Log();
  // Each successful write logs its key, name and value followed by a blank line; here the first
  // write's line is looked for.
  EXPECT_NE(log.find("]WriteReg ok strReg :SOFTWARE\\AuroDownloader,strKey :path,strValue :/opt/auro\n\n"),
            std::string::npos)
      << log;

  out = "untouched";
  EXPECT_FALSE(ReadRegString("SOFTWARE\\AuroDownloader", "version", out));
  EXPECT_EQ(out, "untouched");
  // Deleting a missing value, or a value under a missing key, returns false.
  EXPECT_FALSE(DeleteRegValue("SOFTWARE\\AuroDownloader", "version"));
  EXPECT_FALSE(DeleteRegValue("SOFTWARE\\Nobody", "path"));
  EXPECT_TRUE(DeleteRegValue("SOFTWARE\\AuroDownloader", "path"));
  EXPECT_FALSE(ReadRegString("SOFTWARE\\AuroDownloader", "path", out));
}

TEST_F(ShellRegistryTest, FailuresWriteNoLogLine) {
  EXPECT_FALSE(WriteRegString("", "path", "x"));
  // An empty key and a value with an embedded NUL are both refused, and neither logs a success
  // line.
  EXPECT_FALSE(WriteRegString("SOFTWARE\\A", "path", std::string("a\0b", 3)));
  EXPECT_EQ(Log().find("WriteReg ok"), std::string::npos);
}

TEST_F(ShellRegistryTest, RunKeyStartsAtLogOn) {
  const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::string value = "\"/opt/auro/AuroDownloader\" /AutoDownload:1";
  ASSERT_TRUE(WriteRegString(run, "AuroDownloader.exe", value));
  // The launcher's file name is the value name in lower case plus .desktop, and its Exec line
  // drops the quotes around the program path.
  const std::string file = dir / "machine/autostart/aurodownloader.exe.desktop";
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("\nExec=/opt/auro/AuroDownloader /AutoDownload:1\n"), std::string::npos)
      << text;
  std::string out;
  ASSERT_TRUE(ReadRegString(run, "AuroDownloader.exe", out));
  EXPECT_EQ(out, value);
  ASSERT_TRUE(DeleteRegValue(run, "AuroDownloader.exe"));
  struct stat st{};
  // Deleting the value also removes the launcher file.
  EXPECT_NE(stat(file.c_str(), &st), 0);
}
