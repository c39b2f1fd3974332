// The game-list fetch on the process-wide objects and the program's paths.
#include "app/AppPaths.h"
#include "app/EditionProfile.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "stats/StatReporter.h"
#include "workflow/GameListFetch.h"

// Delegates to the injectable constructor with the process-wide game list, facade and statistics
// reporter.
CGameListFetch::CGameListFetch() : CGameListFetch(GetGameInfo(), GetP2SPFacade(), GetStatReporter()) {}

bool CGameListFetch::Start(const std::string& urlOverride, bool testMode) {
  Options options;
  options.dataFolder = GetAppDataFolder();
  options.urlOverride = urlOverride;
  options.testMode = testMode;
  const int gameId = GetEditionProfile().GameId();
  // An edition profile without a game id (0) falls back to kEditionGameId.
  options.gameId = gameId != 0 ? gameId : kEditionGameId;
  return Start(options);
}
