// The command lines of auro-cli, auro-get and auro-reg as a user types them:
// help and version on standard output with exit 0, a wrong option refused
// with a hint and exit 2 before anything else happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/tools/ToolRun.h"

namespace {

using toolstest::RunTool;
using toolstest::ToolRun;

TEST(CommandLines, HelpVersionAndRefusals) {
  struct {
    const char* command;
    int code;
    const char* says;
  } cases[] = {
      {"auro-cli --help", 0, "exit codes:"},
      {"auro-cli -h", 0, "-Dir:FOLDER"},
      {"auro-cli --version", 0, "auro-cli 1."},
      {"auro-cli -Retrys:3", 2, "unknown option '-Retrys:3'; did you mean '-Retries'?"},
      {"auro-cli /xmlurl:a /Tset", 2, "did you mean '-test'?"},
      {"auro-cli http://host/GameList.xml", 2, "unexpected argument"},
      {"auro-cli --frobnicate", 2, "unknown option '--frobnicate'"},
      {"auro-cli -Retries:many", 2, "-Retries: needs a number"},
      {"auro-cli -Dir:nowhere/at/all", 2, "does not exist"},
      {"auro-cli -Verify -List", 2, "one at a time"},
      {"auro-cli -Yes", 2, "go with -Verify, -Repair, -Uninstall or -List"},
      {"auro-cli -Verify -RemovePackage", 2, "go with -Uninstall"},
      {"auro-cli -Verify -Game:abc", 2, "-Game: needs a game id"},
      {"auro-cli -Verfy", 2, "did you mean '-Verify'?"},
      {"auro-cli --help", 0, "-Uninstall [-Yes] [-RemovePackage]"},
      {"auro-get --help", 0, "130  stopped by Ctrl-C"},
      {"auro-get --version", 0, "auro-get 1."},
      {"auro-get -limt:5 http://127.0.0.1:9/x x", 2, "did you mean '-limit:'?"},
      {"auro-get -conn:99 http://127.0.0.1:9/x x", 2, "-conn: needs a number from 1 to 16"},
      {"auro-get http://127.0.0.1:9/x nonexistent/dir/x", 2, "the folder nonexistent/dir does not exist"},
      {"auro-get", 2, "an address and a target are needed"},
      {"auro-reg --help", 0, "exit codes:"},
      {"auro-reg --version", 0, "auro-reg 1."},
      {"auro-reg -x", 2, "unknown option '-x'"},
      {"auro-reg frob", 2, "unknown command"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir root;
    const ToolRun run = RunTool(c.command, root.path());
    EXPECT_EQ(run.code, c.code) << c.command << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.command << "\n" << run.out;
    // Refused or answered before anything else: no data folder, no store, and
    // no folder the user did not ask for.
    EXPECT_TRUE(std::filesystem::is_empty(root.path())) << c.command;
  }
}

}  // namespace
