// Reading the game-list document into the game record. The document's
// DownloaderSetting section switches the engine's P2P flag (through the
// facade) and points the usage statistics at a server.
#pragma once

#include <cstdint>
#include <string>

#include "gamelist/GameInfo.h"

class CP2SPFacade;
class CStatReporter;

// Reads the document at `path` into `info` for `gameId`, handing the
// DownloaderSetting values to `facade` and `reporter`. False only when the
// file cannot be loaded or parsed (the record is then untouched). True also
// when no entry carries the id; the record then holds GameID 0.
bool LoadGameList(GameInfo& info, const std::string& path, int gameId, CP2SPFacade& facade,
                  CStatReporter& reporter);
// The same with the process-wide facade and statistics reporter.
bool LoadGameList(GameInfo& info, const std::string& path, int gameId);

namespace gamelist {

// Decimal conversion of an element text: leading blanks skipped, an optional
// sign, digits up to the first non-digit; 0 without leading digits. Values
// beyond the range are clamped.
int64_t ParseDecimal64(const std::string& text);
int ParseDecimal(const std::string& text);

}  // namespace gamelist
