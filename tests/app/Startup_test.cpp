/*
 * Runs the start-up child program as separate processes under a private machine root and checks
 * three results: the exit code, the log lines under the root's ProgramData folder, and the lines
 * its hooks appended to out.txt. Cases cover a full command line, an empty one, failing database
 * and engine steps, and a second instance that is refused while it wakes the first.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "BuildSettings.h"
#include "ChildSupport.h"

using apptest::LogMessages;
using apptest::ReadLogs;
using apptest::StartChild;
using apptest::WaitChild;
using testsupport::ReadFile;
using testsupport::TempDir;
using Lines = std::vector<std::string>;

namespace {

class StartupTest : public ::testing::Test {
 protected:
  // Every path the child writes lives under this temporary root, which Env passes to it as
  // AURO_MACHINE_ROOT.
  std::string Root() const { return dir / "machine"; }
  std::string DataFolder() const { return Root() + "/ProgramData/AuroDownloader/"; }
  std::string Logs() const { return ReadLogs(DataFolder() + "log"); }
  std::string Out() const { return ReadFile(dir / "out.txt"); }
  // Appends the root and the output file to any extra variables, so each child uses the same
  // folders that the fixture's readers look in.
  std::vector<std::string> Env(std::vector<std::string> more = {}) const {
    more.push_back("AURO_MACHINE_ROOT=" + Root());
    more.push_back("AURO_CHILD_OUT=" + (dir / "out.txt"));
    return more;
  }
  std::string StartLine() const {
    return std::string("Start Varnel. Version[") + build_settings::kProductVersion +
           "], type[4000].";
  }

  TempDir dir;
};

// Waits (bounded) until `path` exists or the process has ended.
bool AwaitFile(const std::string& path, pid_t pid) {
  // 6000 polls of 10 ms bound the wait to about a minute.
  for (int i = 0; i < 6000; ++i) {
    struct stat st{};
    if (stat(path.c_str(), &st) == 0) return true;
    bool finished = false;
    // Gives up early when the child has ended or cannot be queried, since the file will then never
    // appear.
    if (!platform::TryWaitProcess(pid, &finished, nullptr) || finished) return false;
    usleep(10 * 1000);
  }
  return false;
}

}  // namespace

TEST_F(StartupTest, FullRunReadsTheCommandLine) {
  const pid_t pid =
      StartChild(Env(), {"/AutoDownload:1", "/XmlUrl:\"list one.xml\"", "stray", "/Test"});
  ASSERT_GT(pid, 0);
  const platform::ProcessExit e = WaitChild(pid);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, app::kExitOk);

  EXPECT_EQ(LogMessages(Logs()),
            (Lines{StartLine(), "Start cmd line[/AutoDownload:1 /XmlUrl:\"list one.xml\" stray /Test]",
                   "Exit Varnel."}));
  EXPECT_EQ(Out(), "engine log folder " + DataFolder() + "\n" +
                       "stats version " + build_settings::kProductVersion + "\n" +
                       "main window autoDownload=1 xmlUrl=[list one.xml] test=1 testMode=1\n");
}

TEST_F(StartupTest, EmptyCommandLine) {
  const pid_t pid = StartChild(Env(), {});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitChild(pid).code, app::kExitOk);
  EXPECT_NE(Out().find("main window autoDownload=0 xmlUrl=[] test=0 testMode=0\n"),
            std::string::npos);
  EXPECT_EQ(LogMessages(Logs())[1], "Start cmd line[]");
}

TEST_F(StartupTest, FailedStepsEndTheRun) {
  struct Case {
    const char* env;
    Lines log;
    std::string out;
  };
  const std::string title = "auro_startup_child";
  // The database failure logs its own line before the exit line, while the engine failure only
  // shows its message box. Both end the run before the main window starts.
  const Case cases[] = {
      {"AURO_CHILD_DB_FAIL=1",
       {StartLine(), "Start cmd line[/x]", "Init Database [FAILED]!", "Exit Varnel."},
       "box " + title + ": DB文件加载失败!\n"},
      {"AURO_CHILD_ENGINE_FAIL=1",
       {StartLine(), "Start cmd line[/x]", "Exit Varnel."},
       "box " + title + ": 加载RaR2UZ.dll失败!\n"},
  };
  for (const Case& c : cases) {
    // Each case gets its own root, so one run's log does not mix into the next.
    TempDir run;
    const std::vector<std::string> env = {"AURO_MACHINE_ROOT=" + (run / "machine"),
                                          "AURO_CHILD_OUT=" + (run / "out.txt"), c.env};
    const pid_t pid = StartChild(env, {"/x"});
    ASSERT_GT(pid, 0);
    const platform::ProcessExit e = WaitChild(pid);
    EXPECT_EQ(e.code, app::kExitStartupFailed) << c.env;
    EXPECT_EQ(LogMessages(ReadLogs(run / "machine/ProgramData/AuroDownloader/log")), c.log) << c.env;
    const std::string out = ReadFile(run / "out.txt");
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_EQ(out.find("main window"), std::string::npos) << c.env;
  }
}

TEST_F(StartupTest, SecondInstanceIsRefusedAndWakesTheFirst) {
  const std::string ready = dir / "ready";
  const pid_t first = StartChild(Env({"AURO_CHILD_READY=" + ready}), {"/first"});
  ASSERT_GT(first, 0);
  // The second start must wait for the ready file, or it could race the first for the
  // single-instance lock.
  ASSERT_TRUE(AwaitFile(ready, first));

  const pid_t second = StartChild(Env(), {"/second"});
  ASSERT_GT(second, 0);
  const platform::ProcessExit e2 = WaitChild(second);
  EXPECT_EQ(e2.code, app::kExitAlreadyRunning);

  // The first instance returns kExitOk only if it received the activation request before its
  // bounded wait ran out.
  const platform::ProcessExit e1 = WaitChild(first);
  EXPECT_EQ(e1.code, app::kExitOk) << "the first instance was asked to come forward";
  EXPECT_NE(Out().find("activated\n"), std::string::npos);

  // Both wrote into the same log, the second its start and refusal lines.
  EXPECT_EQ(LogMessages(Logs()),
            (Lines{StartLine(), "Start cmd line[/first]", StartLine(), "Already Exist a Instance!",
                   "Exit Varnel.", "Exit Varnel."}));

  // With the first gone, a new start runs normally.
  const pid_t third = StartChild(Env(), {});
  ASSERT_GT(third, 0);
  EXPECT_EQ(WaitChild(third).code, app::kExitOk);
}
