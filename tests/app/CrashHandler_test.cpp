#include "app/CrashHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "ChildSupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;

TEST(CrashHandlerTest, CrashLeavesAReportAndDiesOfTheSignal) {
  struct Case {
    const char* mode;
    int signal;
  };
  const Case cases[] = {
      {"crash-raise", SIGSEGV},
      {"crash-null", SIGSEGV},
      {"crash-abort", SIGABRT},
      // A worker thread that used up its stack: the handler runs on the
      // thread's alternate signal stack.
      {"crash-thread-overflow", SIGSEGV},
  };
  for (const Case& c : cases) {
#ifdef AURO_SANITIZED
    // The sanitizers catch the null write themselves and end the child with
    // their own report; the other two cases still reach our handler.
    // A stack overflow is likewise theirs.
    if (std::string(c.mode) == "crash-null" || std::string(c.mode) == "crash-thread-overflow") continue;
#endif
    TempDir dir;
    const std::string folder = dir / "log";  // made by the handler when missing
    // An older report is replaced, not appended to.
    mkdir(folder.c_str(), 0755);
    testsupport::WriteFile(folder + "/Varnel.dmp", std::string(200000, 'x'));

    const pid_t pid = apptest::StartChild(
        {std::string("AURO_CHILD_MODE=") + c.mode, "AURO_CHILD_DUMP=" + folder}, {});
    ASSERT_GT(pid, 0);
    const platform::ProcessExit e = apptest::WaitChild(pid);
    EXPECT_TRUE(e.signaled) << c.mode;
    EXPECT_EQ(e.signal, c.signal) << c.mode;

    const std::string report = ReadFile(folder + "/Varnel.dmp");
    EXPECT_EQ(report.rfind("Varnel crash report\n", 0), 0u) << c.mode;
    EXPECT_NE(report.find("signal: " + std::to_string(c.signal)), std::string::npos) << c.mode;
    EXPECT_NE(report.find("address: 0x"), std::string::npos);
    EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
    EXPECT_NE(report.find("auro_startup_child"), std::string::npos) << "maps name the program";
    EXPECT_EQ(report.find("xxxxxxxx"), std::string::npos) << c.mode;
  }
}

TEST(CrashHandlerTest, ReportPath) {
  TempDir dir;
  ASSERT_TRUE(InstallCrashHandler(dir / "log"));
  EXPECT_EQ(CrashReportPath(), dir / "log/Varnel.dmp");
  ASSERT_TRUE(InstallCrashHandler(""));
  EXPECT_EQ(CrashReportPath(), "Varnel.dmp");
  // Leave the test process with the default actions again.
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(sig, SIG_DFL);
}

TEST(CrashHandlerTest, MissingFolderIsMadeOneLevelDeep) {
  TempDir dir;
  const std::string folder = dir / "log";
  const pid_t pid =
      apptest::StartChild({"AURO_CHILD_MODE=crash-raise", "AURO_CHILD_DUMP=" + folder}, {});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(apptest::WaitChild(pid).signaled);
  EXPECT_FALSE(ReadFile(folder + "/Varnel.dmp").empty());
}
