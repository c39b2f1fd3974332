// The program's one record of its game: the game-list entry of the edition's
// game id. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

struct GameInfo {
  int GameID = 0;
  int ChannelID = 0;
  int64_t GameSize = 0;
  std::string GameName;
  std::string VersionNo;
  std::string GameFileName;
  std::string DownUrl;
  std::string RegUrl;
  std::string InstallName;
  std::string SilenceInstallPath;
  std::string ZipRootPath;
  std::string DesktopLinkName;
  std::string Icon;
  bool DisableDownload = false;
  std::string OpenDateTime;
  int PackageType = 0;
  std::string InstallEndName;
  // Lower-case hex SHA-256 of the package; empty when the list gives none.
  std::string GameSha256;
  // The engine's use-P2P flag as last read from the list. Not copied: a copy
  // starts with false, an assignment keeps the target's flag.
  bool UseP2P = false;

  GameInfo() = default;
  GameInfo(const GameInfo& other) { CopyListFields(other); }
  GameInfo& operator=(const GameInfo& other) {
    if (this != &other) CopyListFields(other);
    return *this;
  }

  // Every field before UseP2P back to 0 or empty; UseP2P keeps its value.
  void ResetListFields() { CopyListFields(GameInfo()); }

 private:
  void CopyListFields(const GameInfo& o) {
    GameID = o.GameID;
    ChannelID = o.ChannelID;
    GameSize = o.GameSize;
    GameName = o.GameName;
    VersionNo = o.VersionNo;
    GameFileName = o.GameFileName;
    DownUrl = o.DownUrl;
    RegUrl = o.RegUrl;
    InstallName = o.InstallName;
    SilenceInstallPath = o.SilenceInstallPath;
    ZipRootPath = o.ZipRootPath;
    DesktopLinkName = o.DesktopLinkName;
    Icon = o.Icon;
    DisableDownload = o.DisableDownload;
    OpenDateTime = o.OpenDateTime;
    PackageType = o.PackageType;
    InstallEndName = o.InstallEndName;
    GameSha256 = o.GameSha256;
  }
};

// The process-wide record, every number 0, every text empty and UseP2P false
// until the game list has been read.
inline GameInfo& GetGameInfo() {
  static GameInfo info;
  return info;
}
