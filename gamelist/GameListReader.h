// Reading the game-list document: the entry of one game id and the
// DownloaderSetting section. A pure reader: it returns what it read and
// changes nothing else; the main flow applies the settings (the engine's
// use-P2P flag and the statistics server).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gamelist/GameInfo.h"

// The DownloaderSetting section as read; an element that is missing (or
// gives nothing usable) leaves its value empty, and the settings in force
// stay as they are.
struct GameListSettings {
  std::optional<bool> useP2P;     // UseP2P present: its number is not 0
  std::string statisticsAddress;  // StatisticsIP with text
  int statisticsPort = 0;         // StatisticsPort when positive
};

// What one reading gives: the record for the game id (every field 0 or
// empty and GameID 0 when no entry carries the id) and the settings.
struct GameList {
  GameInfo game;
  GameListSettings settings;
};

// Reads the document at `path` for `gameId`. Empty only when the file cannot
// be loaded or parsed (logged as "Load xml file[%s] [FAILED] ERROR ID[%d]").
std::optional<GameList> LoadGameList(const std::string& path, int gameId);

namespace gamelist {

// Decimal conversion of an element text: leading blanks skipped, an optional
// sign, digits up to the first non-digit; 0 without leading digits. Values
// beyond the range are clamped.
int64_t ParseDecimal64(const std::string& text);
int ParseDecimal(const std::string& text);

}  // namespace gamelist
