/*
 * Carries out the console's commands for an installed game. Each command loads the game's install
 * manifest, then checks, restores or removes what it lists, printing one line per finding to
 * standard output and returning an exit code from GameCare.h. RunGameCare picks the game (the
 * edition's own when none is given) and dispatches to List, Verify, Repair or Uninstall. Repair
 * verifies first, then restores the faulty files from the package in the download folder. When
 * that package is absent or differs, Repair fetches it again through the engine and repairs once
 * more, and Ctrl-C during the fetch sets a shared stop flag that is handed to the refetch.
 */
#include "tools/auro-cli/GameCare.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "app/EditionProfile.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "install/InstallCheck.h"
#include "install/InstalledGames.h"
#include "install/Uninstall.h"
#include "log/LogManager.h"
#include "platform/Language.h"
#include "platform/LiveLine.h"
#include "platform/Text.h"
#include "platform/Units.h"
#include "workflow/PackageRefetch.h"

namespace {

// Texts are written in Chinese and passed through platform::Tr, which gives the text for the
// locale's language.
std::string Tr(const char* chinese) { return platform::Tr(chinese); }

// Set only by OnStop while a repair refetches its package; it is atomic because a signal handler
// writes it and the refetch reads it in the normal flow of control.
std::atomic<bool> g_stop{false};
void OnStop(int) { g_stop.store(true); }

void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }

// The game's folder is installDir with rootFolder appended when the manifest has one; the two
// strings are joined as they are, with no separator added.
std::string GamePlace(const InstallManifest& m) {
  return m.rootFolder.empty() ? m.installDir : m.installDir + m.rootFolder;
}

// Returns "?" only for a value outside the five enumerators.
std::string FaultWord(FileFault::Kind kind) {
  switch (kind) {
    case FileFault::Kind::kMissing: return Tr("缺失");
    case FileFault::Kind::kTruncated: return Tr("被截断");
    case FileFault::Kind::kSize: return Tr("变长");
    case FileFault::Kind::kContent: return Tr("已损坏");
    case FileFault::Kind::kUnreadable: return Tr("无法读取");
  }
  return "?";
}

void PrintFaults(const std::vector<FileFault>& faults) {
  for (const FileFault& f : faults) {
    std::string line = FaultWord(f.kind) + ": " + f.path;
    // Only size faults carry a pair of sizes, printed found first and expected second: a file
    // expected at 4096 bytes but found at 1000 prints "(1000/4096)".
    if (f.kind == FileFault::Kind::kTruncated || f.kind == FileFault::Kind::kSize) {
      line += platform::Format(" (%llu/%llu)", static_cast<unsigned long long>(f.foundSize),
                               static_cast<unsigned long long>(f.expectedSize));
    }
    Say(line);
  }
}

// Fills manifest and its file path. On failure, an empty path means there is no install record,
// and a set path means the record exists but could not be read; problem gives the reason for that
// second message.
bool Load(int gameId, InstallManifest& manifest, std::string& path) {
  std::string problem;
  if (LoadInstalledManifest(gameId, manifest, path, &problem)) return true;
  if (path.empty()) {
    Say(platform::Format(Tr("游戏 %d 没有安装 (没有安装记录)。").c_str(), gameId));
  } else {
    Say(platform::Format(Tr("游戏 %d 的安装记录无法读取: %s").c_str(), gameId, problem.c_str()));
  }
  return false;
}

std::string Title(const InstallManifest& m) {
  return platform::Format("%d %s %s", m.gameId, m.gameName.c_str(), m.version.c_str());
}

// One line per game on record: id, name, version ("-" when empty), place and installed size. An
// unreadable manifest still gets a line with its path, and the command returns 0 either way.
int List() {
  const std::vector<InstalledGame> games = ListInstalledGames();
  if (games.empty()) {
    Say(Tr("没有已安装的游戏。"));
    return 0;
  }
  for (const InstalledGame& game : games) {
    InstallManifest m;
    std::string problem;
    if (!ReadManifest(game.manifestPath, m, &problem)) {
      Say(platform::Format("%d  %s (%s)", game.gameId, Tr("安装记录无法读取").c_str(), game.manifestPath.c_str()));
      continue;
    }
    Say(platform::Format("%d  %s  %s  %s  %s", m.gameId, m.gameName.c_str(),
                         m.version.empty() ? "-" : m.version.c_str(), GamePlace(m).c_str(),
                         platform::FormatBytes(InstalledSize(m)).c_str()));
  }
  return 0;
}

// Prints each fault, logs the counts, and returns 0 when no fault is found or kExitFaultsFound
// otherwise.
int Verify(int gameId) {
  InstallManifest m;
  std::string path;
  if (!Load(gameId, m, path)) return kExitNotInstalled;
  const std::vector<FileFault> faults = VerifyInstalledFiles(m);
  PrintFaults(faults);
  AppLog("Verify game[%d]. files[%zu], faults[%zu].", gameId, m.files.size(), faults.size());
  if (faults.empty()) {
    Say(platform::Format(Tr("校验 %s: %zu 个文件完好。").c_str(), Title(m).c_str(), m.files.size()));
    return 0;
  }
  Say(platform::Format(Tr("校验 %s: %zu 个文件中 %zu 个有问题。用 -Repair 修复。").c_str(), Title(m).c_str(),
                       m.files.size(), faults.size()));
  return kExitFaultsFound;
}

// quiet only suppresses the live progress line while the package is fetched again.
int Repair(int gameId, bool quiet) {
  InstallManifest m;
  std::string path;
  if (!Load(gameId, m, path)) return kExitNotInstalled;
  const std::vector<FileFault> faults = VerifyInstalledFiles(m);
  if (faults.empty()) {
    Say(platform::Format(Tr("校验 %s: %zu 个文件完好, 无需修复。").c_str(), Title(m).c_str(), m.files.size()));
    return 0;
  }
  PrintFaults(faults);
  RepairResult result = RepairInstalledFiles(m, faults);
  // A missing package, or one that no longer matches, is fetched again before a second repair
  // attempt; every other result goes straight to the final check.
  if (result == RepairResult::kNoPackage || result == RepairResult::kPackageDiffers) {
    Say(platform::Format(Tr("下载目录中没有安装的安装包, 重新下载: %s").c_str(), m.packageUrl.c_str()));
    platform::LiveLine live(stdout);
    // The live line is drawn only when standard output is a terminal and quiet is off, so piped
    // output gets just the result lines.
    const bool drawLive = !quiet && live.IsTerminal();
    auto progress = [&](uint64_t done, uint64_t total) {
      if (drawLive) live.Show(platform::FormatBytes(done) + " / " + platform::FormatBytes(total));
    };
    // The handlers are installed before the refetch, so Ctrl-C or SIGTERM set g_stop instead of
    // ending the process, and the refetch can stop and keep its progress.
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A package that differs is deleted before it is fetched again.
    if (result == RepairResult::kPackageDiffers) ::unlink(m.package.c_str());
    const RefetchResult fetched = RefetchPackage(GetP2SPFacade(), GetGameInfo(), m, progress, &g_stop);
    // Clears the live line before any result line is printed.
    live.Clear();
    if (fetched == RefetchResult::kStopped) {
      Say(Tr("中断: 保存进度并退出。"));
      // 130 is 128 + SIGINT, the shell's usual code for an interrupt, and the code the help text
      // gives for Ctrl-C.
      return 130;
    }
    if (fetched != RefetchResult::kFetched) {
      Say(Tr("安装包下载失败, 没有修复。"));
      return kExitRefetchFailed;
    }
    // The fault list from before the refetch is reused; the files are not verified again.
    result = RepairInstalledFiles(m, faults);
  }
  if (result != RepairResult::kRepaired) {
    Say(platform::Format(Tr("修复 %s 失败, 日志中有详情。").c_str(), Title(m).c_str()));
    return kExitFaultsFound;
  }
  // The count is the number of faults found, one per file.
  Say(platform::Format(Tr("修复 %s: 已恢复 %zu 个文件。").c_str(), Title(m).c_str(), faults.size()));
  return 0;
}

// Only an exact "y", "Y", "yes" or "是" counts as yes. A standard input that is not a terminal, end
// of input, or any other answer means no.
bool Confirm(const std::string& question) {
  if (!::isatty(STDIN_FILENO)) return false;
  std::printf("%s [y/N] ", question.c_str());
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "是";
}

// The summary counts both the registry and the logon entries as registry values.
int Uninstall(int gameId, bool yes, bool removePackage) {
  InstallManifest m;
  std::string path;
  if (!Load(gameId, m, path)) return kExitNotInstalled;
  Say(platform::Format(Tr("将卸载 %s: %s 中 %zu 个文件, %zu 个注册表值, %zu 个快捷方式。").c_str(), Title(m).c_str(),
                       GamePlace(m).c_str(), m.files.size(), m.registry.size() + m.logon.size(),
                       m.launchers.size()));
  // Without -Yes, a typed confirmation is needed, so a run from a script or a pipe removes nothing
  // and returns kExitNotConfirmed.
  if (!yes) {
    if (!::isatty(STDIN_FILENO)) {
      Say(Tr("没有确认 (不是终端): 用 -Yes 确认卸载。什么也没有删除。"));
      return kExitNotConfirmed;
    }
    if (!Confirm(Tr("确定卸载吗?"))) {
      Say(Tr("没有卸载。"));
      return kExitNotConfirmed;
    }
  }
  const UninstallOutcome outcome = UninstallGame(m, path, removePackage);
  // Names each item the uninstall kept, whether or not it completed.
  for (const std::string& left : outcome.left) Say(Tr("保留: ") + left);
  if (!outcome.complete) {
    Say(platform::Format(Tr("卸载 %s 没有完成。").c_str(), Title(m).c_str()));
    return kExitFaultsFound;
  }
  Say(platform::Format(Tr("已卸载 %s: 删除了 %zu 个文件, %zu 个目录, %zu 个注册表值。").c_str(), Title(m).c_str(),
                       outcome.filesRemoved, outcome.foldersRemoved, outcome.valuesRemoved));
  if (outcome.packageRemoved) {
    Say(Tr("安装包已删除: ") + m.package);
  } else if (!m.package.empty() && ::access(m.package.c_str(), F_OK) == 0) {
    Say(Tr("安装包保留在: ") + m.package + Tr(" (用 -RemovePackage 一并删除)"));
  }
  return 0;
}

}  // namespace

int RunGameCare(const GameCareOptions& options) {
  // A gameId of 0 stands for the edition's own game.
  const int gameId = options.gameId != 0 ? options.gameId : GetEditionProfile().GameId();
  switch (options.command) {
    case GameCareCommand::kList: return List();
    case GameCareCommand::kVerify: return Verify(gameId);
    case GameCareCommand::kRepair: return Repair(gameId, options.quiet);
    case GameCareCommand::kUninstall: return Uninstall(gameId, options.yes, options.removePackage);
    // kNone returns 0; main calls this only when a command was given.
    case GameCareCommand::kNone: break;
  }
  return 0;
}
