#include "workflow/DownloadDir.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "gamelist/GameInfo.h"
#include "install/InstallPlace.h"
#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/Language.h"
#include "platform/MachinePaths.h"
#include "platform/Text.h"
#include "platform/Units.h"

namespace {

constexpr const char* kGamesFolder = "Games/GameDownload";
constexpr const char* kSystemGamesFolder = "/opt/Games/GameDownload";

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

std::string DefaultDownloadDir() {
  // A folder of its own for the games, so that the install folder (its
  // parent) holds nothing else of ours: never a file system's root, never
  // next to the program's state.
  const std::string root = platform::MachineRoot();
  if (!root.empty()) return WithSeparator(root) + kGamesFolder;
  if (::geteuid() == 0) return kSystemGamesFolder;
  return WithSeparator(platform::HomeDir()) + kGamesFolder;
}

std::string InitialDownloadDir(const std::string& stored) {
  return stored.empty() ? DefaultDownloadDir() : stored;
}

std::string WithSeparator(const std::string& dir) {
  std::string out = dir;
  platform::AppendBackslash(out);
  return out;
}

bool CreateDownloadDir(std::string& errText, const std::string& directory, const GameInfo& game,
                       int editionGameId, std::string* cause) {
  std::string unused;
  std::string& why = cause ? *cause : unused;
  const std::string dir = WithSeparator(directory);
  if (dir.empty()) {
    errText = "创建下载目录失败!";
    why = platform::Tr("没有下载目录");
    return false;
  }
  // The package is unpacked into the directory's parent: refuse a place
  // where that would reach system folders or the program's own state.
  const std::string rootFolder = game.GameID == editionGameId ? game.ZipRootPath : std::string();
  const std::string unsafe = UnsafeInstallPlace(InstallDirOf(dir), rootFolder);
  if (!unsafe.empty()) {
    AppLog("Download directory[%s] refused: %s.", dir.c_str(), unsafe.c_str());
    errText = "该目录不能用于安装游戏, 请选择其他目录!";
    why = unsafe;
    return false;
  }
  if (!IsDirectory(dir)) {
    AppLog("Create download directory[%s].", dir.c_str());
    if (!platform::CreateDirectories(dir)) {
      errText = "创建下载目录失败!";
      why = platform::Format(platform::Tr("无法创建 %s: %s"), dir.c_str(), std::strerror(errno));
      return false;
    }
  }
  if (game.GameID != editionGameId) {
    AppLog("Get game info failed. game_id[%d].", editionGameId);
    errText = "创建下载目录出现未知错误!";
    why = platform::Format(platform::Tr("游戏列表中没有游戏 %d"), editionGameId);
    return false;
  }
  if (!Exists(dir + game.GameFileName + ".p2p")) {
    // The free space of the volume that holds the directory itself: on this
    // platform a folder below "/" may well live on another file system.
    const uint64_t freeBytes = GetFreeSpace(dir);
    if (game.GameSize > 0 && static_cast<uint64_t>(game.GameSize) > freeBytes) {
      errText = "磁盘剩余空间不足, 请选择其他磁盘!";
      why = platform::Format(platform::Tr("%s 空间不足 (需要 %s, 剩余 %s)"), dir.c_str(),
                             platform::FormatBytes(static_cast<uint64_t>(game.GameSize)).c_str(),
                             platform::FormatBytes(freeBytes).c_str());
      return false;
    }
  }
  errText = "创建下载目录成功!";
  return true;
}
