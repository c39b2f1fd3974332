// The game-list document: any bytes as GameList.xml.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gamelist/GameListReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes a path, so each input overwrites one file in the scratch folder.
  const std::string path = fuzzsupport::Scratch() + "/GameList.xml";
  fuzzsupport::WriteFile(path, data, size);
  std::optional<GameList> list = LoadGameList(path, 4000);
  if (!list) return 0;
  // GameID stays 0 when no entry matched; a matched entry is given exactly the id passed.
  fuzzsupport::Require(list->game.GameID == 0 || list->game.GameID == 4000, "only the edition's entry is taken");
  fuzzsupport::Require(list->settings.statisticsPort >= 0, "a port is positive or unset");
  return 0;
}
