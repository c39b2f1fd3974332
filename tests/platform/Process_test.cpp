/*
 * Tests starting child processes from argument vectors and collecting how they ended. SpawnProcess
 * returns a pid above zero or -1, and each started child is reaped once, either by WaitProcess or
 * by polling TryWaitProcess until it reports the end. The options redirect standard output to a
 * file, set the working folder and ask for idle priority, and each is checked by what the child
 * writes.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <sstream>
#include <thread>

#include "tests/support/TempDir.h"

using platform::ProcessExit;
using platform::SpawnOptions;
using platform::SpawnProcess;
using platform::WaitProcess;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Starts argv and blocks until it ends; a failed start is reported as a test failure, and
// WaitProcess is still called with the bad pid.
ProcessExit RunToEnd(const std::vector<std::string>& argv, const SpawnOptions& options = {}) {
  const pid_t pid = SpawnProcess(argv, options);
  EXPECT_GT(pid, 0) << argv[0];
  ProcessExit exit;
  EXPECT_TRUE(WaitProcess(pid, &exit));
  return exit;
}

}  // namespace

TEST(ProcessTest, ExitCodesAndSignals) {
  struct Case {
    std::vector<std::string> argv;
    bool exited;
    int code;
    int signal;
  };
  // The exit code comes only from a normal exit; for a child ended by a signal, exited is false,
  // code is -1 and signal holds the signal number.
  const Case cases[] = {
      {{"true"}, true, 0, 0},
      {{"false"}, true, 1, 0},
      {{"/bin/sh", "-c", "exit 7"}, true, 7, 0},
      {{"/bin/sh", "-c", "kill -TERM $$"}, false, -1, SIGTERM},
  };
  for (const Case& c : cases) {
    const ProcessExit e = RunToEnd(c.argv);
    EXPECT_EQ(e.exited, c.exited) << c.argv.back();
    EXPECT_EQ(e.code, c.code) << c.argv.back();
    EXPECT_EQ(e.signal, c.signal) << c.argv.back();
  }
}

TEST(ProcessTest, FailuresToStart) {
  TempDir dir;
  EXPECT_EQ(SpawnProcess({}), -1);
  EXPECT_EQ(SpawnProcess({""}), -1);
  // A path that does not exist and a bare name not found on PATH both fail in the parent, leaving
  // no child to reap.
  EXPECT_EQ(SpawnProcess({dir / "no-such-program"}), -1);
  EXPECT_EQ(SpawnProcess({"no-such-program-anywhere-in-path"}), -1);
  SpawnOptions badDir;
  badDir.workingDir = dir / "missing";
  const pid_t pid = SpawnProcess({"true"}, badDir);
  // A missing working folder may be caught before the start, giving -1, or only in the child; just
  // the second case leaves a child to reap.
  if (pid > 0) {
    // Some C libraries report a failed chdir as the child's exit code 127.
    ProcessExit e;
    ASSERT_TRUE(WaitProcess(pid, &e));
    EXPECT_EQ(e.code, 127);
  }
  EXPECT_FALSE(WaitProcess(-1, nullptr));
}

TEST(ProcessTest, ArgumentsReachTheChildVerbatim) {
  TempDir dir;
  SpawnOptions options;
  options.stdoutPath = dir / "out.txt";
  // Blanks, quotes and shell characters are plain argument bytes.
  const std::vector<std::string> args = {"a b", "$HOME", "x;rm -rf y", "\"q\"", "*", ""};
  // sh -c takes the word after the script ("sh") as $0, so "$@" expands to exactly the six test
  // arguments, each printed in brackets to show its exact bytes, the empty one included.
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '[%s]\\n' \"$@\"", "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessExit e = RunToEnd(argv, options);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "[a b]\n[$HOME]\n[x;rm -rf y]\n[\"q\"]\n[*]\n[]\n");
}

TEST(ProcessTest, WorkingFolderAndTryWait) {
  TempDir dir;
  SpawnOptions options;
  options.workingDir = dir.path();
  options.stdoutPath = dir / "pwd.txt";
  const pid_t pid = SpawnProcess({"/bin/sh", "-c", "pwd -P"}, options);
  ASSERT_GT(pid, 0);
  bool finished = false;
  ProcessExit e;
  // Bounded wait for the child to end, checked without blocking.
  for (int i = 0; i < 6000 && !finished; ++i) {
    // TryWaitProcess returns false only on error, and finished says whether the child has ended;
    // polling runs at most 6000 times 10 ms, about a minute.
    ASSERT_TRUE(platform::TryWaitProcess(pid, &finished, &e));
    if (!finished) usleep(10 * 1000);
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(e.code, 0);
  char real[PATH_MAX];
  // pwd -P prints the path with links resolved, so the expected text uses realpath of the temp
  // folder as well.
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(ReadFile(dir / "pwd.txt"), std::string(real) + "\n");
}

TEST(ProcessTest, IdlePriority) {
  TempDir dir;
  SpawnOptions options;
  options.idlePriority = true;
  options.stdoutPath = dir / "stat.txt";
  const ProcessExit e = RunToEnd({"cat", "/proc/self/stat"}, options);
  ASSERT_EQ(e.code, 0);
  const std::string stat = ReadFile(dir / "stat.txt");
  const size_t close = stat.rfind(')');
  ASSERT_NE(close, std::string::npos);
  // The command name in field 2 can hold spaces and parentheses, so parsing starts two characters
  // after the last ')', which makes fields[0] field 3.
  std::istringstream rest(stat.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  // Field 3 is the state; nice is field 19 and the policy field 41.
  ASSERT_GT(fields.size(), 38u);
  // fields[16] is field 19, the nice value; 19 is the weakest nice level.
  EXPECT_EQ(fields[19 - 3], "19");
  // The idle class is expected wherever this machine lets a thread take it.
  bool idleAllowed = false;
  // The probe runs in a throwaway thread so that, if allowed, only that thread switches to
  // SCHED_IDLE and the test thread keeps its policy.
  std::thread probe([&] {
    sched_param param{};
    idleAllowed = sched_setscheduler(0, SCHED_IDLE, &param) == 0;
  });
  probe.join();
  EXPECT_EQ(std::stoi(fields[41 - 3]), idleAllowed ? SCHED_IDLE : SCHED_OTHER);
}

TEST(ProcessTest, FindInPath) {
  // A name holding a slash is not searched on PATH, and an empty name finds nothing.
  EXPECT_FALSE(platform::FindInPath("sh").empty());
  EXPECT_TRUE(platform::FindInPath("no-such-program-anywhere-in-path").empty());
  EXPECT_TRUE(platform::FindInPath("bin/sh").empty());
  EXPECT_TRUE(platform::FindInPath("").empty());
}
