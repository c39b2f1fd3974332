// auro-cli on a game it installed itself, as a player runs it: the real
// program as a child process, the game list and the package from real
// origins on 127.0.0.1, a real zip archive, every machine-wide place in a
// test folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/HttpTestOrigin.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestZip.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpTestOrigin;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::ZipEntry;
using toolstest::RunTool;
using toolstest::ToolRun;

const std::string kLevel(100000, 'L');

std::string PackageBytes(const TempDir& scratch, const std::string& version) {
  const std::string path = scratch / ("AuroGame-" + version + ".zip");
  const std::vector<ZipEntry> entries = {
      {"AuroGame/", "", 040755},
      {"AuroGame/AuroGame.exe", "#!/bin/sh\necho \"" + version + "\" > \"$(dirname \"$0\")/started.txt\"\n", 0100755},
      {"AuroGame/version.txt", version + "\n"},
      {"AuroGame/data/level1.dat", kLevel},
      {"AuroGame/data/maps/m1.map", "map one"},
  };
  EXPECT_TRUE(testsupport::WriteZip(path, entries));
  return ReadFile(path);
}

std::string GameList(const std::string& packageUrl, const std::string& version, size_t size) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><GameList>"
         "<GameID>4000</GameID><ChannelID>1</ChannelID><GameName>Auro演示游戏</GameName>"
         "<VersionNo>" + version + "</VersionNo><GameSize>" + std::to_string(size) + "</GameSize>"
         "<GameFileName>AuroGame.zip</GameFileName><DownUrl>" + packageUrl + "</DownUrl>"
         "<RegUrl>SOFTWARE\\AuroGame</RegUrl><InstallName>AuroGame.exe</InstallName>"
         "<InstallEndName></InstallEndName><SilenceInstallPath></SilenceInstallPath>"
         "<ZipRootPath>AuroGame</ZipRootPath><DesktopLinkName>Auro演示游戏</DesktopLinkName><Icon></Icon>"
         "<DisableDownload>0</DisableDownload><OpenDateTime></OpenDateTime><PackageType>0</PackageType>"
         "</GameList><DownloaderSetting><UseP2P>0</UseP2P><StatisticsIP>127.0.0.1</StatisticsIP>"
         "<StatisticsPort>9</StatisticsPort></DownloaderSetting></Root>\n";
}

bool Has(const ToolRun& run, const std::string& text) { return run.out.find(text) != std::string::npos; }

// A machine on which auro-cli has downloaded, installed and started the game.
struct InstalledMachine {
  TempDir scratch;
  TempDir root;
  std::string package = PackageBytes(scratch, "1.0.0");
  HttpTestOrigin packageOrigin{package};
  HttpTestOrigin listOrigin{GameList(packageOrigin.Url("/AuroGame.zip"), "1.0.0", package.size())};
  std::string games = root / "Games";
  std::string game = root / "Games/AuroGame";
  std::string downloads = root / "Games/GameDownload";

  InstalledMachine() {
    fs::create_directories(games);
    const ToolRun run = Cli("-XmlUrl:" + listOrigin.Url("/GameList.xml") + " -Dir:" + downloads + " -q");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(fs::exists(game + "/AuroGame.exe")) << run.out;
  }
  ToolRun Cli(const std::string& args) const { return RunTool("auro-cli " + args, root.path(), toolstest::kConsoleEnv); }
};

TEST(GameCare, VerifyRepairListAndUninstallAnInstalledGame) {
  InstalledMachine m;
  struct Step {
    const char* what;
    std::function<void()> before;
    const char* args;
    int code;
    std::vector<std::string> says;
    std::vector<std::string> saysNot;
  } steps[] = {
      {"list", [] {}, "-List", 0, {"4000  Auro演示游戏  1.0.0  " + m.game + "  "}, {}},
      {"intact", [] {}, "-Verify", 0, {"校验 4000 Auro演示游戏 1.0.0: 4 个文件完好。"}, {}},
      {"damaged",
       [&] {
         fs::remove(m.game + "/data/maps/m1.map");
         std::string level = ReadFile(m.game + "/data/level1.dat");
         level[50000] ^= 0x20;
         WriteFile(m.game + "/data/level1.dat", level);
         fs::resize_file(m.game + "/version.txt", 2);
         WriteFile(m.game + "/saves.dat", "the player's own");
       },
       "-Verify", 9,
       {"缺失: AuroGame/data/maps/m1.map", "已损坏: AuroGame/data/level1.dat", "被截断: AuroGame/version.txt (2/6)",
        "4 个文件中 3 个有问题。用 -Repair 修复。"},
       {"saves.dat"}},
      {"repaired from the kept package", [] {}, "-Repair", 0, {"已恢复 3 个文件。"}, {"重新下载"}},
      {"intact again", [] {}, "-Verify", 0, {"4 个文件完好。"}, {}},
      {"package gone",
       [&] {
         fs::remove(m.downloads + "/AuroGame.zip");
         fs::remove(m.game + "/AuroGame.exe");
       },
       "-Repair", 0, {"缺失: AuroGame/AuroGame.exe", "重新下载: " + m.packageOrigin.Url("/AuroGame.zip"), "已恢复 1 个文件。"},
       {}},
      {"intact after the download", [] {}, "-Verify", 0, {"4 个文件完好。"}, {}},
      {"uninstall not confirmed", [] {}, "-Uninstall", 11, {"将卸载 4000 Auro演示游戏 1.0.0: " + m.game, "用 -Yes 确认卸载"}, {}},
      {"still installed", [] {}, "-Verify", 0, {"4 个文件完好。"}, {}},
      {"uninstall", [] {}, "-Uninstall -Yes", 0,
       {"已卸载 4000 Auro演示游戏 1.0.0: 删除了 4 个文件, 2 个目录, 3 个注册表值。", "保留: AuroGame: not empty",
        "安装包保留在: " + m.downloads + "/AuroGame.zip"},
       {}},
      {"list empty", [] {}, "-List", 0, {"没有已安装的游戏。"}, {}},
      {"verify without a game", [] {}, "-Verify", 10, {"游戏 4000 没有安装"}, {}},
      {"uninstall without a game", [] {}, "-Uninstall -Yes", 10, {"游戏 4000 没有安装"}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    const ToolRun run = m.Cli(step.args);
    EXPECT_EQ(run.code, step.code) << run.out;
    for (const std::string& text : step.says) EXPECT_TRUE(Has(run, text)) << text << "\n" << run.out;
    for (const std::string& text : step.saysNot) EXPECT_FALSE(Has(run, text)) << text << "\n" << run.out;
  }
  // What stays after the uninstall: the player's own file and the package.
  EXPECT_EQ(ReadFile(m.game + "/saves.dat"), "the player's own");
  EXPECT_FALSE(fs::exists(m.game + "/AuroGame.exe"));
  EXPECT_FALSE(fs::exists(m.game + "/data"));
  EXPECT_TRUE(fs::exists(m.downloads + "/AuroGame.zip"));
  EXPECT_FALSE(fs::exists(m.root / "Desktop/Auro演示游戏.desktop"));
  EXPECT_EQ(RunTool("auro-reg get 'SOFTWARE\\AuroGame' path", m.root.path()).code, 1);
}

}  // namespace

namespace {

// The list server fails (answers 404): the installed game still starts (its path from
// the registry store, its record from the install manifest); a game that is
// not installed still ends in the list error.
TEST(GameCare, AnInstalledGameStartsWithoutTheGameList) {
  InstalledMachine m;
  fs::remove(m.game + "/started.txt");
  const std::string list = "-XmlUrl:" + m.listOrigin.Url("/GameList.xml") + " -Retries:0";
  m.listOrigin.AddFault({.kind = testsupport::OriginFault::kStatus, .status = 404});
  ToolRun run = m.Cli(list);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_TRUE(Has(run, "游戏已启动。")) << run.out;
  EXPECT_EQ(ReadFile(m.game + "/started.txt"), "1.0.0\n");

  // Not on disk any more: the list error as before.
  ASSERT_EQ(m.Cli("-Uninstall -Yes").code, 0);
  run = m.Cli(list);
  EXPECT_EQ(run.code, 3) << run.out;
}

}  // namespace
