// The version record that every executable of this program carries in its
// ELF section ".auro_version" (written at build time by cmake/AuroVersion.cmake).
//
// Layout (all integers 32-bit little-endian, the record 4-byte aligned):
//   offset  0  char[8]   magic "AUROVER1"
//   offset  8  u32       size of the whole record in bytes
//   offset 12  u32       size of the fixed information (52)
//   offset 16  u32[13]   fixed information: signature 0xFEEF04BD, structure
//                        version 0x00010000, file version high/low, product
//                        version high/low, flags mask, flags, OS, type,
//                        subtype, date high/low
//   offset 68  u32       number N of translations
//   offset 72  u32[N]    translations: low 16 bits language id, high 16 bits
//                        code page
//   then the string tables, NUL-terminated UTF-8 texts: per table its key
//   (language id and code page as "%04X%04X"), then pairs of name and value,
//   closed by an empty name; the list of tables is closed by an empty key.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace UTL {

inline constexpr char kVersionSectionName[] = ".auro_version";
inline constexpr char kVersionMagic[] = "AUROVER1";
inline constexpr size_t kFixedInfoSize = 52;

struct VersionRecord {
  std::array<uint32_t, 13> fixed{};
  std::vector<uint32_t> translations;
  // table key ("080404B0") -> name -> value
  std::map<std::string, std::map<std::string, std::string>> tables;
};

// The record in the layout above.
std::string SerializeVersionRecord(const VersionRecord& record);
// False when the bytes are not a well-formed record.
bool ParseVersionRecord(const std::string& bytes, VersionRecord* record);

// The bytes of the ".auro_version" section of the ELF file at `path`; false
// when the file cannot be read, is not ELF or has no such section.
bool ReadVersionSection(const std::string& path, std::string* bytes);

// Index of the translation to use for a user of language `userLanguage`:
// exact language, then same primary language (low 8 bits), then neutral,
// then English, then the first. -1 for an empty list.
int ChooseTranslation(const std::vector<uint32_t>& translations, uint16_t userLanguage);

// Windows-style language id of a locale name such as "zh_CN.UTF-8"
// (zh_CN -> 0x0804, en_US -> 0x0409); 0x0409 for "C", "POSIX" and unknown
// names.
uint16_t LanguageIdFromLocale(const std::string& locale);

// The user's language: the first set of LC_ALL, LC_MESSAGES, LANG.
uint16_t UserDefaultLanguage();

}  // namespace UTL
