// AuroDownloader's command line as a user types it, run as a real child
// process: help and version without a display, a wrong option refused with a
// hint and exit 2 before anything is created.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/tools/ToolRun.h"

namespace {

TEST(WindowCommandLine, HelpVersionAndRefusals) {
  struct {
    const char* command;
    const char* env;
    int code;
    const char* says;
  } cases[] = {
      // No display at all: still answered.
      {"AuroDownloader --help", "QT_QPA_PLATFORM= DISPLAY= WAYLAND_DISPLAY=", 0, "-XmlUrl:ADDRESS"},
      {"AuroDownloader -h", "QT_QPA_PLATFORM= DISPLAY= WAYLAND_DISPLAY=", 0, "exit codes:"},
      {"AuroDownloader --version", "QT_QPA_PLATFORM= DISPLAY= WAYLAND_DISPLAY=", 0, "AuroDownloader 1."},
      {"AuroDownloader -XmlUrll:http://127.0.0.1:9/x", "QT_QPA_PLATFORM=offscreen", 2,
       "unknown option '-XmlUrll:http://127.0.0.1:9/x'; did you mean '-XmlUrl'?"},
      // Qt's own options are Qt's, not ours.
      {"AuroDownloader -platform offscreen -Frob", "", 2, "unknown option '-Frob'"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir root;
    const toolstest::ToolRun run = toolstest::RunTool(c.command, root.path(), std::string(c.env) + " timeout 60");
    EXPECT_EQ(run.code, c.code) << c.command << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.command << "\n" << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(root.path())) << c.command;
  }
}

}  // namespace
