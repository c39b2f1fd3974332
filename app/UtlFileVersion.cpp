/*
 * Fills a version-info object from a version record. Read fetches the ELF section bytes through
 * ReadVersionSection, and ReadRecord parses them with ParseVersionRecord. ReadRecord then copies
 * the thirteen fixed words in order, picks one translation with ChooseTranslation, and copies the
 * twelve known texts from that translation's string table. Each entry point calls Reset first, so
 * a failed or partial read never leaves values from an earlier read.
 */
#include "app/UtlFileVersion.h"

#include <cstdio>

#include "app/VersionRecord.h"

namespace UTL {

CUtlFileVersion::CUtlFileVersion() { Reset(); }

CUtlFileVersion::~CUtlFileVersion() = default;

void CUtlFileVersion::Reset() {
  FixedInfo = FixedFileInfo{};
  for (std::string* s : {&CompanyName, &FileDescription, &FileVersion, &InternalName,
                         &LegalCopyright, &OriginalFileName, &ProductName, &ProductVersion,
                         &Comments, &LegalTrademarks, &PrivateBuild, &SpecialBuild}) {
    s->clear();
  }
}

bool CUtlFileVersion::ReadOwnModule() { return Read("/proc/self/exe"); }

bool CUtlFileVersion::Read(const std::string& path) {
  Reset();
  std::string bytes;
  if (!ReadVersionSection(path, &bytes)) return false;
  // The language comes from the environment, so the same file can yield different texts for
  // different users.
  return ReadRecord(bytes, UserDefaultLanguage());
}

bool CUtlFileVersion::ReadRecord(const std::string& bytes, uint16_t userLanguage) {
  Reset();
  VersionRecord record;
  if (!ParseVersionRecord(bytes, &record)) return false;
  const auto& f = record.fixed;
  FixedInfo = FixedFileInfo{f[0], f[1], f[2], f[3], f[4], f[5], f[6],
                            f[7], f[8], f[9], f[10], f[11], f[12]};
  const int chosen = ChooseTranslation(record.translations, userLanguage);
  if (chosen < 0) return true;  // no translation: the texts stay empty
  const uint32_t t = record.translations[static_cast<size_t>(chosen)];
  char key[16];
  // The key puts the language first and the code page second: t = 0x04B00804 gives "080404B0".
  std::snprintf(key, sizeof key, "%04X%04X", t & 0xFFFF, (t >> 16) & 0xFFFF);
  const auto table = record.tables.find(key);
  // A translation without a matching table still counts as success, with the fixed information
  // filled and the texts empty.
  if (table == record.tables.end()) return true;
  const std::pair<const char*, std::string*> fields[] = {
      {"CompanyName", &CompanyName},       {"FileDescription", &FileDescription},
      {"FileVersion", &FileVersion},       {"InternalName", &InternalName},
      {"LegalCopyright", &LegalCopyright}, {"OriginalFileName", &OriginalFileName},
      {"ProductName", &ProductName},       {"ProductVersion", &ProductVersion},
      {"Comments", &Comments},             {"LegalTrademarks", &LegalTrademarks},
      {"PrivateBuild", &PrivateBuild},     {"SpecialBuild", &SpecialBuild}};
  for (const auto& [name, field] : fields) {
    const auto it = table->second.find(name);
    // Names absent from the table leave their text empty, and names the table has beyond these
    // twelve are ignored.
    if (it != table->second.end()) *field = it->second;
  }
  return true;
}

}  // namespace UTL
