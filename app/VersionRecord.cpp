/*
 * Writes and reads the version record described in the header, and finds it inside an ELF file.
 * SerializeVersionRecord and ParseVersionRecord work over the same little-endian layout.
 * ReadVersionSection walks the section headers to the named section and returns its raw bytes for
 * the parser. ChooseTranslation, LanguageIdFromLocale and UserDefaultLanguage turn the user's
 * environment into a language id and pick the string table to use. The anonymous helpers do
 * byte-order conversion, NUL-bounded text scanning and positioned file reads.
 */
#include "app/VersionRecord.h"

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace UTL {
namespace {

// Appends the low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

uint32_t GetU32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(in[at + k]);
  return v;
}

uint64_t GetLe(const std::string& in, size_t at, int bytes) {
  uint64_t v = 0;
  // Same byte order as GetU32 but for 2, 4 or 8 bytes, used for ELF fields after the file has been
  // required to be little-endian.
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(in[at + k]);
  return v;
}

// The NUL-terminated text at `pos`; false when no terminator is left.
bool TakeText(const std::string& in, size_t& pos, std::string* text) {
  const size_t end = in.find('\0', pos);
  if (end == std::string::npos) return false;
  *text = in.substr(pos, end - pos);
  // Moves past the terminator, so the next call starts at the following text.
  pos = end + 1;
  return true;
}

bool ReadAt(std::ifstream& in, uint64_t offset, size_t size, std::string* out) {
  out->assign(size, '\0');
  // Clears the fail or eof state a previous short read left; with failbit set, seekg and read
  // would do nothing.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(out->data(), static_cast<std::streamsize>(size));
  // A short read, from an offset past the end or a truncated file, yields false; `out` keeps its
  // full size with the unread tail zero.
  return static_cast<size_t>(in.gcount()) == size;
}

}  // namespace

std::string SerializeVersionRecord(const VersionRecord& record) {
  std::string out(kVersionMagic, 8);
  // Keeps the layout offsets in place; the real size is patched in at offset 8 once padding is
  // done.
  PutU32(out, 0);  // size, filled below
  PutU32(out, kFixedInfoSize);
  for (uint32_t v : record.fixed) PutU32(out, v);
  PutU32(out, static_cast<uint32_t>(record.translations.size()));
  for (uint32_t t : record.translations) PutU32(out, t);
  // std::map iteration writes tables and names in sorted key order, so equal records serialize to
  // equal bytes.
  for (const auto& [key, table] : record.tables) {
    out += key;
    out.push_back('\0');
    for (const auto& [name, value] : table) {
      out += name;
      out.push_back('\0');
      out += value;
      out.push_back('\0');
    }
    out.push_back('\0');
  }
  // Writes the empty key that ends the list of tables, followed by zero padding to a multiple of
  // four.
  out.push_back('\0');
  while (out.size() % 4) out.push_back('\0');
  const uint32_t size = static_cast<uint32_t>(out.size());
  for (int k = 0; k < 4; ++k) out[8 + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
  return out;
}

bool ParseVersionRecord(const std::string& bytes, VersionRecord* record) {
  // 72 bytes is the header through the translation count: 8 magic + 4 size + 4 fixed size + 52
  // fixed + 4 count.
  if (bytes.size() < 72 || bytes.compare(0, 8, kVersionMagic, 8) != 0) return false;
  const uint32_t size = GetU32(bytes, 8);
  if (size < 72 || size > bytes.size()) return false;
  // Bytes past the declared size are ignored, so trailing section padding does not disturb
  // parsing.
  const std::string in = bytes.substr(0, size);
  if (GetU32(in, 12) != kFixedInfoSize) return false;
  VersionRecord out;
  for (size_t k = 0; k < out.fixed.size(); ++k) out.fixed[k] = GetU32(in, 16 + 4 * k);
  const uint32_t count = GetU32(in, 68);
  // Bounds the count by the room left after the header, so the translation reads stay inside `in`;
  // a size of 80 allows at most (80 - 72) / 4 = 2.
  if (count > (size - 72) / 4) return false;
  size_t pos = 72;
  for (uint32_t k = 0; k < count; ++k, pos += 4) out.translations.push_back(GetU32(in, pos));
  for (;;) {
    std::string key;
    // Every text must find a NUL before the declared size ends, so a record cut off mid-table
    // fails instead of being read in part.
    if (!TakeText(in, pos, &key)) return false;
    if (key.empty()) break;
    // A repeated key merges into the same table, and a repeated name keeps the later value.
    auto& table = out.tables[key];
    for (;;) {
      std::string name, value;
      if (!TakeText(in, pos, &name)) return false;
      if (name.empty()) break;
      if (!TakeText(in, pos, &value)) return false;
      table[name] = value;
    }
  }
  // `record` is written only on success, and a null `record` lets the call just validate.
  if (record) *record = std::move(out);
  return true;
}

bool ReadVersionSection(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string ident;
  // The identification bytes decide how the header is read: only little-endian 32- or 64-bit ELF
  // is accepted.
  if (!ReadAt(in, 0, EI_NIDENT, &ident) || ident.compare(0, 4, ELFMAG, 4) != 0) return false;
  if (ident[EI_DATA] != ELFDATA2LSB) return false;
  const bool is64 = ident[EI_CLASS] == ELFCLASS64;
  if (!is64 && ident[EI_CLASS] != ELFCLASS32) return false;
  std::string header;
  if (!ReadAt(in, 0, is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr), &header)) return false;
  const uint64_t shoff = is64 ? GetLe(header, 0x28, 8) : GetLe(header, 0x20, 4);
  const uint64_t shentsize = GetLe(header, is64 ? 0x3A : 0x2E, 2);
  const uint64_t shnum = GetLe(header, is64 ? 0x3C : 0x30, 2);
  const uint64_t shstrndx = GetLe(header, is64 ? 0x3E : 0x32, 2);
  const uint64_t minEntry = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // Rejects files without section headers, entries smaller than the standard section header, or a
  // names index outside the table; the entry-size check keeps every field read inside `table`.
  if (shoff == 0 || shnum == 0 || shnum > 65535 || shentsize < minEntry || shstrndx >= shnum) {
    return false;
  }
  std::string table;
  if (!ReadAt(in, shoff, static_cast<size_t>(shentsize * shnum), &table)) return false;
  auto field = [&](uint64_t index, size_t off64, size_t off32, int width64) {
    // Entries are stepped by the file's own entry size, which may exceed the struct size.
    const size_t base = static_cast<size_t>(index * shentsize);
    return is64 ? GetLe(table, base + off64, width64) : GetLe(table, base + off32, 4);
  };
  // sh_name, sh_offset, sh_size of a section header.
  auto nameOf = [&](uint64_t i) { return field(i, 0, 0, 4); };
  auto offsetOf = [&](uint64_t i) { return field(i, 0x18, 0x10, 8); };
  auto sizeOf = [&](uint64_t i) { return field(i, 0x20, 0x14, 8); };
  const uint64_t namesSize = sizeOf(shstrndx);
  // Caps the names section at 16 MiB here, and the version section at 1 MiB below, before buffers
  // of those sizes are allocated.
  if (namesSize > (1u << 24)) return false;
  std::string names;
  if (!ReadAt(in, offsetOf(shstrndx), static_cast<size_t>(namesSize), &names)) return false;
  for (uint64_t i = 0; i < shnum; ++i) {
    const uint64_t nameOff = nameOf(i);
    // Names whose offset falls outside the names section are skipped; c_str's terminator keeps
    // strcmp inside the string.
    if (nameOff >= names.size()) continue;
    if (std::strcmp(names.c_str() + nameOff, kVersionSectionName) != 0) continue;
    const uint64_t size = sizeOf(i);
    if (size > (1u << 20)) return false;
    // The first section carrying the name decides the result, even if its read fails.
    return ReadAt(in, offsetOf(i), static_cast<size_t>(size), bytes);
  }
  return false;
}

int ChooseTranslation(const std::vector<uint32_t>& translations, uint16_t userLanguage) {
  if (translations.empty()) return -1;
  // Only the low 16 bits, the language id, take part in matching; the code page is ignored.
  auto lang = [](uint32_t t) { return static_cast<uint16_t>(t & 0xFFFF); };
  auto find = [&](auto pred) -> int {
    for (size_t k = 0; k < translations.size(); ++k) {
      if (pred(lang(translations[k]))) return static_cast<int>(k);
    }
    return -1;
  };
  int k = find([&](uint16_t l) { return l == userLanguage; });
  // With userLanguage 0x0C04 and only a 0x0804 translation, the exact pass fails and this pass
  // matches on low byte 0x04.
  if (k < 0) k = find([&](uint16_t l) { return (l & 0xFF) == (userLanguage & 0xFF); });
  if (k < 0) k = find([](uint16_t l) { return l == 0; });
  if (k < 0) k = find([](uint16_t l) { return (l & 0xFF) == 0; });
  if (k < 0) k = find([](uint16_t l) { return l == 9; });
  if (k < 0) k = find([](uint16_t l) { return (l & 0xFF) == 9; });
  // When no rule matches, the first translation is used, so a nonempty list never yields -1.
  return k < 0 ? 0 : k;
}

uint16_t LanguageIdFromLocale(const std::string& locale) {
  struct Exact {
    const char* name;
    uint16_t id;
  };
  static const Exact kExact[] = {
      {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
      {"zh_MO", 0x1404}, {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09},
      {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"ja_JP", 0x0411},
      {"ko_KR", 0x0412}, {"de_DE", 0x0407}, {"de_AT", 0x0C07}, {"de_CH", 0x0807},
      {"fr_FR", 0x040C}, {"fr_CA", 0x0C0C}, {"fr_BE", 0x080C}, {"es_ES", 0x0C0A},
      {"es_MX", 0x080A}, {"it_IT", 0x0410}, {"ru_RU", 0x0419}, {"pt_BR", 0x0416},
      {"pt_PT", 0x0816}, {"nl_NL", 0x0413}, {"pl_PL", 0x0415}, {"tr_TR", 0x041F},
      {"vi_VN", 0x042A}, {"th_TH", 0x041E}};
  struct Primary {
    const char* lang;
    uint16_t id;  // the language's default country
  };
  static const Primary kPrimary[] = {
      {"zh", 0x0804}, {"en", 0x0409}, {"ja", 0x0411}, {"ko", 0x0412}, {"de", 0x0407},
      {"fr", 0x040C}, {"es", 0x0C0A}, {"it", 0x0410}, {"ru", 0x0419}, {"pt", 0x0416},
      {"nl", 0x0413}, {"pl", 0x0415}, {"tr", 0x041F}, {"vi", 0x042A}, {"th", 0x041E}};
  // "ll_CC.codeset@modifier" -> "ll_CC"
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  // Region-specific names are tried first; "de_LU" misses here and falls through to the language
  // table below.
  for (const Exact& e : kExact) {
    if (name == e.name) return e.id;
  }
  // Takes the part before '_': "de_LU" gives "de", which maps to that language's default id.
  const std::string lang = name.substr(0, name.find('_'));
  for (const Primary& p : kPrimary) {
    if (lang == p.lang) return p.id;
  }
  return 0x0409;
}

uint16_t UserDefaultLanguage() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset, so an empty LANG falls through to the next variable or to
    // 0x0409.
    if (v && *v) return LanguageIdFromLocale(v);
  }
  return 0x0409;
}

}  // namespace UTL
