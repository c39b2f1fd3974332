// The process-wide facade on the process-wide database and game record. Kept
// apart so that a facade built on its own objects needs nothing else.
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "store/DownloadDb.h"

CP2SPFacade::CP2SPFacade() : CP2SPFacade(GetDownloadDb(), GetGameInfo()) {}

CP2SPFacade& GetP2SPFacade() {
  static CP2SPFacade facade;
  return facade;
}
