/*
 * Holds the names, addresses and paths that differ between editions, and fills them from a fixed
 * table keyed by the edition game id. The constructor sets the defaults. Select overwrites only
 * the fields its row names, so omitted fields keep whatever an earlier call or the constructor
 * left. SelectEdition records the id and then selects on the one process-wide profile.
 */
#include "app/EditionProfile.h"

#include <string>

#include "BuildSettings.h"

EditionProfile::EditionProfile()
    : displayName_("游戏下载器"),
      webPageAddress_(build_settings::kPlatformHomePage),
      executableName_("BexaDownloader.exe") {}

void EditionProfile::Select(int gameId) {
  const std::string redirect = build_settings::kRedirectHost;
  switch (gameId) {
    case 3000:
    case 3002:
    case 3003:
    case 3004:
      displayName_ = "Bexa极速下载器";
      webPageAddress_ = build_settings::kPromotionPage;
      // Only 3000 and 3002 get a launch argument; 3003 and 3004 clear it to empty.
      clientLaunchArgument_ = (gameId == 3000 || gameId == 3002) ? "-LoadBexaLanch" : "";
      shortcutName_ = "Bexa极速下载器.lnk";
      executableName_ = "BexaDownloader.exe";
      registryKey_ = "SOFTWARE\\BexaDownloader";
      clientPath_ = "../../ZuDera.exe";
      break;
    case 3001:
      displayName_ = "Corin高速下载器";
      webPageAddress_ = std::string(build_settings::kPageCountHost) + "/PVCount.aspx?id=1841";
      clientLaunchArgument_ = "-LoadKestPlugin";
      shortcutName_ = "Corin高速下载器.lnk";
      executableName_ = "CorinDownloader.exe";
      registryKey_ = "SOFTWARE\\CorinDownloader";
      clientPath_ = "../ZuDera.exe";
      break;
    // This row sets neither the launch argument nor the client path, so both keep their current
    // values (empty from the constructor).
    case 4000:
      displayName_ = "Auro高速下载器";
      webPageAddress_ = redirect + "/?id=3900";
      shortcutName_ = "Auro高速下载器.lnk";
      executableName_ = "AuroDownloader.exe";
      registryKey_ = "SOFTWARE\\AuroDownloader";
      break;
    default:
      // Ids 3005 to 3025 inclusive share one row; any id outside every case leaves the profile as
      // it was.
      if (gameId >= 3005 && gameId <= 3025) {
        displayName_ = "Dural极速下载器";
        webPageAddress_ = redirect + "/?id=3592";
        clientLaunchArgument_ = "";
        shortcutName_ = "Dural极速下载器.lnk";
        executableName_ = "DuralDownloader.exe";
        registryKey_ = "SOFTWARE\\DuralDownloader";
        clientPath_ = "../../ZuDera.exe";
      }
      break;
  }
}

EditionProfile& GetEditionProfile() {
  static EditionProfile profile;
  return profile;
}

void SelectEdition(int gameId) {
  EditionProfile& profile = GetEditionProfile();
  profile.SetGameId(gameId);
  profile.Select(gameId);
}
