/*
 * Returns the registered "version" under the game's RegUrl key only when that version and the
 * list's VersionNo are both known and differ.
 */
#include "workflow/UpdateOffer.h"

#include "install/ShellHelpers.h"
#include "log/LogManager.h"

std::string OfferedUpdate(const GameInfo& listed) {
  std::string registered;
  if (listed.VersionNo.empty() || listed.RegUrl.empty() || !ReadRegString(listed.RegUrl, "version", registered) ||
      registered.empty() || registered == listed.VersionNo) {
    return {};
  }
  AppLog("Update offered. Game[%d] installed version[%s], game list version[%s].", listed.GameID,
         registered.c_str(), listed.VersionNo.c_str());
  return registered;
}
