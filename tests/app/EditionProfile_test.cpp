/*
 * Checks that EditionProfile::Select fills a fixed set of per-edition texts from a numeric id,
 * that a later selection leaves the cells it does not set as they were, and that the default font
 * and the process-wide profile are as expected. Each profile is flattened into a Row, so a whole
 * edition is compared at once and printed in full when it differs.
 */
#include "app/EditionProfile.h"

#include <gtest/gtest.h>

#include "BuildSettings.h"

namespace {

struct Row {
  std::string display, web, launchArg, shortcut, exe, key, client;
};

// Reads the seven getters in the same order as Row's fields, so a brace-initialised Row in the
// table lines up with them cell by cell.
Row Of(const EditionProfile& p) {
  return {p.DisplayName(),  p.WebPageAddress(), p.ClientLaunchArgument(), p.ShortcutName(),
          p.ExecutableName(), p.RegistryKey(),  p.ClientPath()};
}

bool operator==(const Row& a, const Row& b) {
  return a.display == b.display && a.web == b.web && a.launchArg == b.launchArg &&
         a.shortcut == b.shortcut && a.exe == b.exe && a.key == b.key && a.client == b.client;
}

// Gives gtest a readable failure message: the seven cells joined with '|'.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.display << "|" << r.web << "|" << r.launchArg << "|" << r.shortcut << "|" << r.exe
            << "|" << r.key << "|" << r.client;
}

}  // namespace

TEST(EditionProfileTest, Table) {
  const std::string redirect = build_settings::kRedirectHost;
  const Row defaults{"游戏下载器", build_settings::kPlatformHomePage, "", "", "BexaDownloader.exe", "",
                     ""};
  const Row bexa{"Bexa极速下载器", build_settings::kPromotionPage, "-LoadBexaLanch", "Bexa极速下载器.lnk",
                 "BexaDownloader.exe", "SOFTWARE\\BexaDownloader", "../../ZuDera.exe"};
  Row bexaNoArg = bexa;
  bexaNoArg.launchArg = "";
  const Row corin{"Corin高速下载器", std::string(build_settings::kPageCountHost) + "/PVCount.aspx?id=1841",
                  "-LoadKestPlugin", "Corin高速下载器.lnk", "CorinDownloader.exe",
                  "SOFTWARE\\CorinDownloader", "../ZuDera.exe"};
  const Row dural{"Dural极速下载器", redirect + "/?id=3592", "", "Dural极速下载器.lnk",
                  "DuralDownloader.exe", "SOFTWARE\\DuralDownloader", "../../ZuDera.exe"};
  const Row auro{"Auro高速下载器", redirect + "/?id=3900", "", "Auro高速下载器.lnk", "AuroDownloader.exe",
                 "SOFTWARE\\AuroDownloader", ""};
  // Ids map to editions by value. 3000 and 3002 share the bexa row, and 3003 and 3004 share the
  // same row without a launch argument. 3005, 3015 and 3025 all give dural. Ids outside every
  // listed case, such as 2999, 3026, 0 and -1, fall back to defaults.
  const std::pair<int, Row> cases[] = {
      {3000, bexa},      {3002, bexa},   {3001, corin},     {3003, bexaNoArg}, {3004, bexaNoArg},
      {3005, dural},     {3015, dural},  {3025, dural},     {3026, defaults},  {2999, defaults},
      {4000, auro},      {0, defaults},  {-1, defaults},
  };
  for (const auto& [id, row] : cases) {
    // A fresh profile for each id, so no cell carries over from the previous case; the next test
    // shows that cells would otherwise survive.
    EditionProfile p;
    p.Select(id);
    EXPECT_EQ(Of(p), row) << id;
    EXPECT_EQ(p.GameId(), 0) << "selection leaves the id to start-up";
  }
}

TEST(EditionProfileTest, UnchangedCellsKeepWhatTheyHad) {
  EditionProfile p;
  p.Select(3001);  // sets a launch argument and a client path
  p.Select(4000);  // leaves both cells unchanged
  EXPECT_EQ(p.ClientLaunchArgument(), "-LoadKestPlugin");
  EXPECT_EQ(p.ClientPath(), "../ZuDera.exe");
  EXPECT_EQ(p.DisplayName(), "Auro高速下载器");
}

TEST(EditionProfileTest, FontAndProcessWideProfile) {
  EditionProfile p;
  const FontDescription& f = p.Font();
  EXPECT_EQ(f.face, "宋体");
  EXPECT_EQ(f.height, 12);
  EXPECT_EQ(f.width, 0);
  EXPECT_EQ(f.weight, 400);
  EXPECT_FALSE(f.italic || f.underline || f.strikeOut);
  EXPECT_EQ(f.pitchAndFamily, 0x20);

  // Switches the single shared profile, so this changes state that any other code in the process
  // reads through GetEditionProfile.
  SelectEdition(kEditionGameId);
  EXPECT_EQ(&GetEditionProfile(), &GetEditionProfile());
  EXPECT_EQ(GetEditionProfile().GameId(), 4000);
  EXPECT_EQ(GetEditionProfile().ExecutableName(), "AuroDownloader.exe");
}
