/*
 * Tests CUtlFileVersion and its helpers. The cases cover reading the version record built into a
 * real executable, refusing files that carry none, parsing a serialized record and rejecting
 * damaged ones, choosing a translation for a user language, and deriving that language from locale
 * strings and the environment. RecordWith builds records whose string tables each hold their own
 * key as FileVersion, so the value read shows which table was chosen.
 */
#include "app/UtlFileVersion.h"

#include <gtest/gtest.h>

#include "BuildSettings.h"
#include "app/VersionRecord.h"
#include "tests/support/TempDir.h"

using namespace UTL;
using testsupport::ScopedEnv;

namespace {

// Folder holding the built programs, given at build time as AURO_BIN_DIR.
const std::string kBinDir = AURO_BIN_DIR;

// A record with one string table per translation, each telling its language.
std::string RecordWith(const std::vector<uint32_t>& translations) {
  VersionRecord r;
  // The third word ends up as FixedInfo.fileVersionMS, which LanguageChoice checks as 0x00020001.
  r.fixed = {0xFEEF04BD, 0x00010000, 0x00020001, 0, 0, 0, 0x3F, 0, 0, 1, 0, 0, 0};
  r.translations = translations;
  for (uint32_t t : translations) {
    char key[16];
    // The key is the low half and then the high half, four hex digits each: 0x04B00804 gives
    // "080404B0".
    std::snprintf(key, sizeof key, "%04X%04X", t & 0xFFFF, t >> 16);
    r.tables[key]["FileVersion"] = key;
    r.tables[key]["OriginalFileName"] = "x.exe";
  }
  return SerializeVersionRecord(r);
}

}  // namespace

TEST(UtlFileVersionTest, ReadsTheRecordBuiltIntoAnExecutable) {
  CUtlFileVersion v;
  ASSERT_TRUE(v.Read(kBinDir + "/auro-reg"));
  EXPECT_EQ(v.FileVersion, build_settings::kProductVersion);
  EXPECT_EQ(v.ProductVersion, build_settings::kProductVersion);
  EXPECT_EQ(v.OriginalFileName, "auro-reg");
  EXPECT_EQ(v.InternalName, "auro-reg");
  EXPECT_EQ(v.FileDescription, "Auro key/value store tool");
  EXPECT_EQ(v.ProductName, "AuroDownloader");
  EXPECT_EQ(v.CompanyName, "Auro Games");
  EXPECT_EQ(v.Comments, "");
  EXPECT_EQ(v.FixedInfo.signature, 0xFEEF04BDu);
  EXPECT_EQ(v.FixedInfo.strucVersion, 0x00010000u);
  const uint32_t ms = (uint32_t(build_settings::kVersionMajor) << 16) | build_settings::kVersionMinor;
  const uint32_t ls = (uint32_t(build_settings::kVersionPatch) << 16) | build_settings::kVersionTweak;
  EXPECT_EQ(v.FixedInfo.fileVersionMS, ms);
  EXPECT_EQ(v.FixedInfo.fileVersionLS, ls);
  EXPECT_EQ(v.FixedInfo.productVersionMS, ms);
  EXPECT_EQ(v.FixedInfo.fileType, 1u);

  // Read again after a failure: everything is reset.
  EXPECT_FALSE(v.Read(kBinDir + "/no-such-file"));
  // A failed Read clears the texts and the fixed info filled in by the earlier successful read.
  EXPECT_EQ(v.FileVersion, "");
  EXPECT_EQ(v.FixedInfo.signature, 0u);
}

TEST(UtlFileVersionTest, FilesWithoutARecord) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "text", "not an executable at all, but long enough to look at");
  // Only four bytes: an ELF magic number with nothing after it.
  testsupport::WriteFile(dir / "short", "\x7f" "ELF");
  CUtlFileVersion v;
  EXPECT_FALSE(v.Read(dir / "text"));
  EXPECT_FALSE(v.Read(dir / "short"));
  EXPECT_FALSE(v.Read("/bin/true"));  // ELF, but no record of ours
  // A directory is refused as well.
  EXPECT_FALSE(v.Read(dir.path()));
}

TEST(UtlFileVersionTest, RecordLayoutRoundTripsAndRejectsDamage) {
  const std::string bytes = RecordWith({0x04B00804, 0x04B00409});
  VersionRecord r;
  ASSERT_TRUE(ParseVersionRecord(bytes, &r));
  EXPECT_EQ(r.translations.size(), 2u);
  EXPECT_EQ(r.tables.at("080404B0").at("FileVersion"), "080404B0");
  EXPECT_EQ(bytes.size() % 4, 0u);

  // A 40-byte prefix is cut short. Dropping the last 8 bytes leaves the size field claiming more
  // bytes than the record holds.
  EXPECT_FALSE(ParseVersionRecord(bytes.substr(0, 40), &r));
  EXPECT_FALSE(ParseVersionRecord(bytes.substr(0, bytes.size() - 8), &r));  // size field too big
  std::string badMagic = bytes;
  badMagic[0] = 'X';
  EXPECT_FALSE(ParseVersionRecord(badMagic, &r));
  std::string hugeCount = bytes;
  // Two bytes at offset 68 are set to 0xff, and parsing must refuse the result rather than use the
  // large value.
  hugeCount[68] = '\xff';
  hugeCount[69] = '\xff';
  EXPECT_FALSE(ParseVersionRecord(hugeCount, &r));
}

TEST(UtlFileVersionTest, LanguageChoice) {
  struct Case {
    std::vector<uint32_t> translations;
    uint16_t user;
    int chosen;
  };
  // The expected indices follow a preference order: an exact match, then the same primary
  // language, then a neutral entry, then English. When nothing fits the first entry is chosen, and
  // an empty list gives -1.
  const Case cases[] = {
      {{0x04B00409, 0x04B00804}, 0x0804, 1},  // exact
      {{0x04B00409, 0x04B00404}, 0x0804, 1},  // same primary language (Chinese)
      {{0x04B00409, 0x04B00000}, 0x0804, 1},  // neutral
      {{0x04B00409, 0x04B00C00}, 0x0804, 1},  // low 8 bits 0
      {{0x04B00409}, 0x0804, 0},              // English of any country
      {{0x04B00411, 0x04B00009}, 0x0804, 1},  // language 9 before 0x0409
      {{0x04B00411, 0x04B00809}, 0x0804, 1},  // low 8 bits 9
      {{0x04B00411, 0x04B00412}, 0x0804, 0},  // nothing fits: the first
      {{}, 0x0804, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseTranslation(c.translations, c.user), c.chosen);

  // The chosen table's texts are the ones read.
  CUtlFileVersion v;
  // ReadRecord parses the given bytes with a given user language and does not open any file.
  ASSERT_TRUE(v.ReadRecord(RecordWith({0x04B00409}), 0x0804));
  EXPECT_EQ(v.FileVersion, "040904B0");
  ASSERT_TRUE(v.ReadRecord(RecordWith({0x04B00409, 0x04B00804}), 0x0804));
  EXPECT_EQ(v.FileVersion, "080404B0");
  EXPECT_EQ(v.OriginalFileName, "x.exe");
  EXPECT_EQ(v.FixedInfo.fileVersionMS, 0x00020001u);
  // With no translation the call still succeeds; only the texts stay empty.
  ASSERT_TRUE(v.ReadRecord(RecordWith({}), 0x0804));  // no translation: texts stay empty
  EXPECT_EQ(v.FileVersion, "");
}

TEST(UtlFileVersionTest, UserLanguageFromLocale) {
  // Unknown, empty, C and POSIX locales all give 0x0409. A language alone, such as zh, takes the
  // same id as zh_CN.
  const std::pair<const char*, uint16_t> cases[] = {
      {"zh_CN.UTF-8", 0x0804}, {"zh_TW.UTF-8", 0x0404}, {"en_US.UTF-8", 0x0409},
      {"en_GB", 0x0809},       {"ja_JP.eucJP", 0x0411}, {"de_DE@euro", 0x0407},
      {"zh", 0x0804},          {"fr_LU.UTF-8", 0x040C}, {"C", 0x0409},
      {"POSIX", 0x0409},       {"", 0x0409},            {"xx_YY", 0x0409},
  };
  for (const auto& [locale, id] : cases) EXPECT_EQ(LanguageIdFromLocale(locale), id) << locale;

  // LANG is set and LC_MESSAGES is emptied, so only LC_ALL decides the first check.
  ScopedEnv lang("LANG", "ja_JP.UTF-8");
  ScopedEnv messages("LC_MESSAGES", "");
  {
    ScopedEnv all("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(UserDefaultLanguage(), 0x0804);
  }
  // An empty LC_ALL no longer takes precedence, so the result falls back to LANG and gives the
  // same id the table lists for ja_JP.
  ScopedEnv all("LC_ALL", "");
  EXPECT_EQ(UserDefaultLanguage(), 0x0411);
}
