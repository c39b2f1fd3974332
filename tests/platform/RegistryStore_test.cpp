/*
 * Tests a key/value store modelled on a registry, kept in a database file under the machine root
 * named by AURO_MACHINE_ROOT and shared with the separate auro-reg tool. Keys are backslash paths;
 * keys and value names match in any letter case and keep the spelling of the first write. Values
 * under the Run key also create, and on delete remove, a desktop entry in the root's autostart
 * folder, which the tests read back with the desktop-entry helpers.
 */
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempDir.h"
#include "platform/DesktopEntry.h"
#include "platform/Process.h"

using platform::RegistryStore;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// Path to the helper tool in the folder the build passes as AURO_BIN_DIR.
const std::string kAuroReg = std::string(AURO_BIN_DIR) + "/auro-reg";
const std::string kRun = RegistryStore::kRunKey;

struct ToolResult {
  int code = -1;
  std::string out;
};

// Runs auro-reg as a second process on the same machine root.
ToolResult RunTool(const TempDir& dir, std::vector<std::string> args) {
  // Putting the tool path first makes args a full argv; each run overwrites the same output file,
  // which is read back after the wait.
  args.insert(args.begin(), kAuroReg);
  platform::SpawnOptions options;
  options.stdoutPath = dir / "tool-out.txt";
  const pid_t pid = platform::SpawnProcess(args, options);
  EXPECT_GT(pid, 0);
  platform::ProcessExit exit;
  EXPECT_TRUE(platform::WaitProcess(pid, &exit));
  // A child ended by a signal maps to -1, so it never matches the tool's own codes 0, 1 and 2.
  return {exit.exited ? exit.code : -1, ReadFile(dir / "tool-out.txt")};
}

class RegistryStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Declared after dir because its value uses dir; members are destroyed in reverse order, so the
  // variable is restored before the folder goes.
  ScopedEnv root{"AURO_MACHINE_ROOT", dir / "machine"};
};

}  // namespace

TEST_F(RegistryStoreTest, RoundTripAcrossProcesses) {
  RegistryStore store;
  ASSERT_TRUE(store.SetString("SOFTWARE\\AuroDownloader", "path", "/opt/auro 1"));
  // The database file lies directly under the machine root.
  EXPECT_EQ(store.DatabasePath(), dir / "machine/registry.db");

  // The other process sees our value, under any letter case.
  ToolResult r = RunTool(dir, {"get", "software\\AURODOWNLOADER", "PATH"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "/opt/auro 1\n");

  // And we see its value.
  r = RunTool(dir, {"set", "SOFTWARE\\AuroDownloader", "version", "1.0.3.18"});
  EXPECT_EQ(r.code, 0);
  std::string v;
  ASSERT_TRUE(store.GetString("SOFTWARE\\AuroDownloader", "Version", &v));
  EXPECT_EQ(v, "1.0.3.18");

  r = RunTool(dir, {"list"});
  EXPECT_EQ(r.code, 0);
  // One tab-separated line per value, with key, name and value, and path listed before version.
  EXPECT_EQ(r.out,
            "SOFTWARE\\AuroDownloader\tpath\t/opt/auro 1\n"
            "SOFTWARE\\AuroDownloader\tversion\t1.0.3.18\n");

  r = RunTool(dir, {"delete", "SOFTWARE\\AuroDownloader", "VERSION"});
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(store.GetString("SOFTWARE\\AuroDownloader", "version", &v));
  // The tool exits with 1 when the value is absent and with 2 for an unknown command.
  EXPECT_EQ(RunTool(dir, {"delete", "SOFTWARE\\AuroDownloader", "version"}).code, 1);
  EXPECT_EQ(RunTool(dir, {"get", "SOFTWARE\\AuroDownloader", "version"}).code, 1);
  EXPECT_EQ(RunTool(dir, {"bogus"}).code, 2);
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNothing) {
  // Two processes and this one write at the same time; the busy timeout
  // makes each wait for the other.
  std::vector<pid_t> pids;
  // Thirty tool processes run beside fifteen writes from this process, all into one key with
  // distinct names, so 45 values must remain once every child has ended.
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < 15; ++i) {
      pids.push_back(platform::SpawnProcess(
          {kAuroReg, "set", "SOFTWARE\\Load", "p" + std::to_string(p) + "_" + std::to_string(i),
           std::to_string(i)}));
    }
  }
  RegistryStore store;
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(store.SetString("SOFTWARE\\Load", "self_" + std::to_string(i), "x"));
  }
  for (pid_t pid : pids) {
    platform::ProcessExit e;
    ASSERT_TRUE(platform::WaitProcess(pid, &e));
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(store.List().size(), 45u);
}

TEST_F(RegistryStoreTest, KeysAndNamesIgnoreCaseAndKeepFirstSpelling) {
  RegistryStore store;
  ASSERT_TRUE(store.SetString("SOFTWARE\\Game", "Path", "a"));
  // Leading and trailing backslashes are dropped and case is ignored, so this reaches the same key
  // and name; the value changes but the listing keeps the first spelling.
  ASSERT_TRUE(store.SetString("software\\GAME\\", "PATH", "b"));  // replaces
  std::string v = "untouched";
  ASSERT_TRUE(store.GetString("\\Software\\game", "path", &v));
  EXPECT_EQ(v, "b");
  const auto all = store.List();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].key, "SOFTWARE\\Game");
  EXPECT_EQ(all[0].name, "Path");
  // Parents exist as keys too.
  EXPECT_TRUE(store.KeyExists("software"));
  EXPECT_FALSE(store.KeyExists("software\\other"));
}

TEST_F(RegistryStoreTest, MissingAndBadInput) {
  RegistryStore store;
  std::string v = "untouched";
  // Nothing written yet: no store file is made by reading.
  EXPECT_FALSE(store.GetString("SOFTWARE\\X", "a", &v));
  EXPECT_FALSE(store.DeleteValue("SOFTWARE\\X", "a"));
  struct stat st{};
  // stat fails because reads and deletes alone created no database file.
  EXPECT_NE(stat(store.DatabasePath().c_str(), &st), 0);

  ASSERT_TRUE(store.SetString("SOFTWARE\\X", "a", "1"));
  EXPECT_FALSE(store.GetString("SOFTWARE\\X", "b", &v));
  EXPECT_FALSE(store.DeleteValue("SOFTWARE\\X", "b"));
  EXPECT_EQ(v, "untouched");

  // Bad keys and texts are refused and leave the store as it was.
  const std::string notUtf8 = "\xff\xfe";
  // Refused: an empty key, one made only of separators, one with an empty segment, a key or name
  // that is not UTF-8, and a value holding a NUL byte.
  EXPECT_FALSE(store.SetString("", "a", "1"));
  EXPECT_FALSE(store.SetString("\\\\", "a", "1"));
  EXPECT_FALSE(store.SetString("A\\\\B", "a", "1"));
  EXPECT_FALSE(store.SetString(notUtf8, "a", "1"));
  EXPECT_FALSE(store.SetString("K", notUtf8, "1"));
  EXPECT_FALSE(store.SetString("K", "a", std::string("x\0y", 3)));
  // Quotes and SQL text are plain data.
  const std::string tricky = "x'); DROP TABLE reg_values; --";
  ASSERT_TRUE(store.SetString("K", tricky, tricky));
  ASSERT_TRUE(store.GetString("K", tricky, &v));
  EXPECT_EQ(v, tricky);
  // Two values: "a" under SOFTWARE\X and the tricky name under K, which shows the refused writes
  // added nothing.
  EXPECT_EQ(store.List().size(), 2u);
}

TEST_F(RegistryStoreTest, RunKeyValuesAreAutostartEntries) {
  RegistryStore store;
  const std::string value = "\"/opt/my auro/AuroDownloader\" /AutoDownload:1";
  ASSERT_TRUE(store.SetString(kRun, "AuroDownloader.exe", value));
  const std::string file = dir / "machine/autostart/aurodownloader.exe.desktop";
  // The autostart file name is the value name lower-cased and given a .desktop suffix, so any
  // letter case of the name gives the same file.
  EXPECT_EQ(store.AutostartFile("AURODOWNLOADER.EXE"), file);

  platform::DesktopEntry entry;
  ASSERT_TRUE(platform::ReadDesktopEntry(file, &entry));
  EXPECT_EQ(entry.Get("Type"), "Application");
  // Exec holds the registry value as written, which ParseExec must split into program and
  // argument.
  EXPECT_EQ(entry.Get("Exec"), "\"/opt/my auro/AuroDownloader\" /AutoDownload:1");
  std::vector<std::string> args;
  ASSERT_TRUE(platform::ParseExec(entry.Get("Exec"), &args));
  EXPECT_EQ(args, (std::vector<std::string>{"/opt/my auro/AuroDownloader", "/AutoDownload:1"}));

  std::string v;
  ASSERT_TRUE(store.GetString("software\\microsoft\\windows\\currentversion\\run",
                              "aurodownloader.EXE", &v));
  EXPECT_EQ(v, value);
  ToolResult r = RunTool(dir, {"get", kRun, "AuroDownloader.exe"});
  EXPECT_EQ(r.out, value + "\n");
  r = RunTool(dir, {"list"});
  EXPECT_EQ(r.out, kRun + "\tAuroDownloader.exe\t" + value + "\n");

  // A name that tries to leave the folder stays inside it.
  ASSERT_TRUE(store.SetString(kRun, "../../evil", "/bin/true"));
  // The name goes through the file-name sanitizing, so slashes become underscores and the leading
  // dot gains an underscore prefix.
  EXPECT_EQ(store.AutostartFile("../../evil"), dir / "machine/autostart/_.._.._evil.desktop");
  // A value of only blanks names no program and is refused.
  EXPECT_FALSE(store.SetString(kRun, "empty", "   "));

  ASSERT_TRUE(store.DeleteValue(kRun, "AURODOWNLOADER.exe"));
  struct stat st{};
  // Deleting the Run value removed its desktop file as well.
  EXPECT_NE(stat(file.c_str(), &st), 0);
  EXPECT_FALSE(store.GetString(kRun, "AuroDownloader.exe", &v));
  EXPECT_FALSE(store.DeleteValue(kRun, "AuroDownloader.exe"));
}
