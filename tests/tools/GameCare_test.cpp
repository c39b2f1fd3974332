// auro-cli on a game it installed itself, as a player runs it: the real
// program as a child process, the game list and the package from real
// origins on 127.0.0.1, a real zip archive, every machine-wide place in a
// test folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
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

std::string PackageBytes(const TempDir& scratch, const std::string& version, bool damaged = false) {
  const std::string path = scratch / ("AuroGame-" + version + ".zip");
  std::vector<ZipEntry> entries = {
      {"AuroGame/", "", 040755},
      {"AuroGame/AuroGame.exe", "#!/bin/sh\necho \"" + version + "\" > \"$(dirname \"$0\")/started.txt\"\n", 0100755},
      {"AuroGame/version.txt", version + "\n"},
      {"AuroGame/data/level1.dat", kLevel},
      {"AuroGame/data/maps/m1.map", "map one"},
  };
  if (damaged) {
    // Stored, with the last entry's data changed after the checksum was
    // taken: it fails only once everything before it is unpacked.
    entries.push_back({"AuroGame/zz-final.dat", "FINALDATA"});
    for (ZipEntry& e : entries) e.deflate = false;
  }
  EXPECT_TRUE(testsupport::WriteZip(path, entries));
  std::string bytes = ReadFile(path);
  const size_t at = bytes.rfind("FINALDATA");
  EXPECT_TRUE(!damaged || at != std::string::npos);
  if (damaged && at != std::string::npos) bytes[at] = 'f';
  return bytes;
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

// What the started game wrote (it runs on after auro-cli has ended); waits a
// bounded while for a complete line.
std::string Started(const std::string& game) {
  const std::string path = game + "/started.txt";
  for (int i = 0; i < 600; ++i) {
    const std::string text = ReadFile(path);
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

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

  explicit InstalledMachine(bool keepPackage = true) {
    fs::create_directories(games);
    if (!keepPackage) {
      EXPECT_EQ(RunTool("auro-reg set 'SOFTWARE\\AuroDownloader' KeepPackage 0", root.path()).code, 0);
    }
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
  EXPECT_EQ(Started(m.game), "1.0.0\n");

  // Not on disk any more: the list error as before.
  ASSERT_EQ(m.Cli("-Uninstall -Yes").code, 0);
  run = m.Cli(list);
  EXPECT_EQ(run.code, 3) << run.out;
}

}  // namespace

namespace {

// The list offers 2.0.0 over an installed 1.0.0: a damaged new package fails
// half-way through its unpacking and the old game stays and starts; a good
// one is installed over it and registered.
TEST(GameCare, AnUpdateIsInstalledOverTheOldGameOrLeavesItPlayable) {
  InstalledMachine m;
  WriteFile(m.game + "/player.cfg", "mine");
  const std::string list = "-XmlUrl:" + m.listOrigin.Url("/GameList.xml") + " -Retries:0";
  auto offer = [&](const std::string& package) {
    m.packageOrigin.SetBody(package);
    m.listOrigin.SetBody(GameList(m.packageOrigin.Url("/AuroGame.zip"), "2.0.0", package.size()));
  };

  offer(PackageBytes(m.scratch, "2.0.0", true));
  fs::remove(m.game + "/started.txt");
  ToolRun run = m.Cli(list);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_TRUE(Has(run, "更新: 已安装 1.0.0, 游戏列表中是 2.0.0, 现在更新。")) << run.out;
  EXPECT_TRUE(Has(run, "更新失败, 已安装的版本 1.0.0 保留。")) << run.out;
  EXPECT_EQ(Started(m.game), "1.0.0\n");
  EXPECT_EQ(ReadFile(m.game + "/version.txt"), "1.0.0\n");
  EXPECT_FALSE(fs::exists(m.game + "/zz-final.dat"));
  run = m.Cli("-Verify");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_TRUE(Has(run, "校验 4000 Auro演示游戏 1.0.0: 4 个文件完好。")) << run.out;
  EXPECT_EQ(RunTool("auro-reg get 'SOFTWARE\\AuroGame' version", m.root.path()).out, "1.0.0\n");

  offer(PackageBytes(m.scratch, "2.0.0"));
  fs::remove(m.game + "/started.txt");
  run = m.Cli(list);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(Started(m.game), "2.0.0\n");
  EXPECT_EQ(ReadFile(m.game + "/version.txt"), "2.0.0\n");
  EXPECT_EQ(ReadFile(m.game + "/player.cfg"), "mine");
  EXPECT_EQ(RunTool("auro-reg get 'SOFTWARE\\AuroGame' version", m.root.path()).out, "2.0.0\n");
  run = m.Cli("-List");
  EXPECT_TRUE(Has(run, "4000  Auro演示游戏  2.0.0  " + m.game)) << run.out;
  run = m.Cli("-Verify");
  EXPECT_EQ(run.code, 0) << run.out;

  // The list and the install agree now: the next start just starts.
  fs::remove(m.game + "/started.txt");
  run = m.Cli(list);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_FALSE(Has(run, "更新:")) << run.out;
  EXPECT_EQ(Started(m.game), "2.0.0\n");
}

}  // namespace

namespace {

// KeepPackage off: the package goes once the game is installed; a repair
// downloads it again from the address the manifest keeps.
TEST(GameCare, WithoutAKeptPackageRepairDownloadsItAgain) {
  InstalledMachine m(false);
  EXPECT_FALSE(fs::exists(m.downloads + "/AuroGame.zip"));
  EXPECT_EQ(m.Cli("-Verify").code, 0);
  fs::remove(m.game + "/version.txt");
  const ToolRun run = m.Cli("-Repair");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_TRUE(Has(run, "重新下载: " + m.packageOrigin.Url("/AuroGame.zip"))) << run.out;
  EXPECT_EQ(ReadFile(m.game + "/version.txt"), "1.0.0\n");
}

}  // namespace
