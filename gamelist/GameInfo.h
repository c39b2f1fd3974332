// The program's one record of its game: the game-list entry of the edition's
// game id. Texts are UTF-8.
//
// The fields are listed once, in AURO_GAME_FIELDS; the record, its reset and
// the game-list reader are made from that list, so a new field of the list
// is one line there. The database row (store/) keeps its own fixed subset.
//
// The engine's use-P2P flag is not part of the record: the game-list reader
// returns it next to the record and the engine facade keeps it, so a copy of
// the record carries every member.
#pragma once

#include <cstdint>
#include <string>

// How the game-list reader fills a field: kId is matched against the edition
// game id, kNumber and kFlag (non-zero = true) are decimal, kText is text,
// kHash is text kept as lower-case hex.
enum class GameFieldKind { kId, kNumber, kFlag, kText, kHash };

// X(type, field, kind); the field's name is also its element in the game
// list. What they mean:
//   GameID      the game's id; equals the edition's game id when the list held it
//   GameSize    package size in bytes
//   GameFileName the downloaded package's file name
//   DownUrl     the package's address
//   RegUrl      the game's own registry key (its "path" and "version")
//   InstallName the installed game's executable; SilenceInstallPath the folder
//               between the package root and it; ZipRootPath the unpacked root
//   InstallEndName when not empty, what the launch starts (relative to the
//               install folder)
//   DesktopLinkName, Icon  the game's launcher
//   DisableDownload, OpenDateTime  the download is not open yet / when it opens
//   PackageType 0 = zip archive, any other value = installer program
//   GameSha256  hex SHA-256 of the package; empty when the list gives none
#define AURO_GAME_FIELDS(X)                \
  X(int, GameID, kId)                      \
  X(int, ChannelID, kNumber)               \
  X(int64_t, GameSize, kNumber)            \
  X(std::string, GameName, kText)          \
  X(std::string, VersionNo, kText)         \
  X(std::string, GameFileName, kText)      \
  X(std::string, DownUrl, kText)           \
  X(std::string, RegUrl, kText)            \
  X(std::string, InstallName, kText)       \
  X(std::string, InstallEndName, kText)    \
  X(std::string, SilenceInstallPath, kText) \
  X(std::string, ZipRootPath, kText)       \
  X(std::string, DesktopLinkName, kText)   \
  X(std::string, Icon, kText)              \
  X(bool, DisableDownload, kFlag)          \
  X(std::string, OpenDateTime, kText)      \
  X(int, PackageType, kNumber)             \
  X(std::string, GameSha256, kHash)

struct GameInfo {
#define AURO_GAME_MEMBER(type, field, kind) type field{};
  AURO_GAME_FIELDS(AURO_GAME_MEMBER)
#undef AURO_GAME_MEMBER
};

// The process-wide record, every number 0 and every text empty until the
// game list has been read.
inline GameInfo& GetGameInfo() {
  static GameInfo info;
  return info;
}
