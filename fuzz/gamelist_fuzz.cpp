// The game-list document: any bytes as GameList.xml.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/facade/P2SPFacade.h"
#include "fuzz/FuzzSupport.h"
#include "gamelist/GameListReader.h"
#include "stats/StatReporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CP2SPFacade facade;
  static CStatReporter reporter;
  const std::string path = fuzzsupport::Scratch() + "/GameList.xml";
  fuzzsupport::WriteFile(path, data, size);
  GameInfo info;
  if (LoadGameList(info, path, 4000, facade, reporter))
    fuzzsupport::Require(info.GameID == 0 || info.GameID == 4000, "only the edition's entry is taken");
  return 0;
}
