// LoadGameList on the process-wide facade and statistics reporter.
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameListReader.h"
#include "stats/StatReporter.h"

bool LoadGameList(GameInfo& info, const std::string& path, int gameId) {
  return LoadGameList(info, path, gameId, GetP2SPFacade(), GetStatReporter());
}
