// auro-cli as a real child process against origins on 127.0.0.1 that fail
// on purpose: every failure ends with its status, a line that says why and
// where the logs are, and the exit code of that step.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/HttpTestOrigin.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolRun.h"

namespace {

using testsupport::HttpTestOrigin;
using testsupport::OriginFault;

// auro-cli in its own machine root, in Chinese, without retries.
toolstest::ToolRun RunCli(const std::string& machineRoot, const std::string& listUrl) {
  return toolstest::RunTool("auro-cli -q -Retries:0 '-XmlUrl:" + listUrl + "'", machineRoot, toolstest::kConsoleEnv);
}

std::string GameList(int gameId, const std::string& packageUrl) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><GameList>"
         "<GameID>" + std::to_string(gameId) + "</GameID><GameName>Auro</GameName>"
         "<VersionNo>1.0.0</VersionNo><GameSize>5000</GameSize><GameFileName>AuroGame.zip</GameFileName>"
         "<DownUrl>" + packageUrl + "</DownUrl><RegUrl>SOFTWARE\\AuroGame</RegUrl>"
         "<InstallName>AuroGame.exe</InstallName><ZipRootPath>AuroGame</ZipRootPath>"
         "<DesktopLinkName>Auro</DesktopLinkName><DisableDownload>0</DisableDownload>"
         "<PackageType>0</PackageType></GameList>"
         "<DownloaderSetting><UseP2P>0</UseP2P></DownloaderSetting></Root>\n";
}

TEST(ConsoleCauses, EveryFailureSaysWhyAndWhereTheLogsAre) {
  const struct {
    const char* what;
    bool listNotFound;  // the list's origin answers 404
    int listGameId;
    bool packageNotFound;  // the package's origin answers 404
    int code;
    const char* status;
    const char* cause;
  } cases[] = {
      {"the list is not on its origin", true, 4000, false, 3, "配置文件下载失败！请重新启动！",
       "原因: 服务器回答 HTTP 404"},
      {"the list holds another game", false, 3000, false, 3, "配置文件下载失败！请重新启动！",
       "原因: 游戏列表中没有游戏 4000"},
      {"the package is not on its origin", false, 4000, true, 4, "下载失败！", "原因: 服务器回答 HTTP 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir root;
    HttpTestOrigin packages(std::string(5000, 'p'));
    if (c.packageNotFound) packages.AddFault({.kind = OriginFault::kStatus, .status = 404});
    HttpTestOrigin list(GameList(c.listGameId, packages.Url("/AuroGame.zip")));
    if (c.listNotFound) list.AddFault({.kind = OriginFault::kStatus, .status = 404});

    const toolstest::ToolRun run = RunCli(root.path(), list.Url("/GameList.xml"));
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_NE(run.out.find(std::string("放弃: ") + c.status), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string(c.cause) + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("日志: " + root.path() + "/ProgramData/AuroDownloader/log/"), std::string::npos)
        << run.out;
  }
}

}  // namespace
