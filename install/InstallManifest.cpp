/*
 * Reads and writes a line-based text record of one installation: a fixed first line, then
 * tab-separated records whose first field names their kind. Escape and Unescape let tabs, line
 * breaks and backslashes survive inside fields. ManifestText writes the records, and ParseManifest
 * reads exactly that form back, rejecting anything else as a whole. AddUnpacked merges the
 * unpacker's entries into the folder and file lists, and WriteManifest stores the text through a
 * durable file write.
 */
#include "install/InstallManifest.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "install/EntryName.h"
#include "platform/DurableFile.h"

namespace {

// ParseManifest requires the first line to equal this text exactly.
constexpr const char* kFormatLine = "auro install manifest 1";

// Only these four characters change: a tab inside a field becomes a backslash and "t", so no field
// ever holds a raw tab or line break.
std::string Escape(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

// A backslash at the very end of a field, or one followed by any other letter, fails the whole
// field.
bool Unescape(const std::string& field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      default: return false;
    }
  }
  return true;
}

// Because escaped fields hold no raw tab, splitting the line on tabs gives back the fields
// unchanged.
void Line(std::string& text, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) text += '\t';
    text += Escape(field);
    first = false;
  }
  text += '\n';
}

bool Number(const std::string& text, uint64_t& value, int base = 10) {
  // The 20-character cap matches the digit count of the largest 64-bit value; anything beyond that
  // is refused without parsing.
  if (text.empty() || text.size() > 20) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, base);
  // strtoull would wrap "-1" to a huge value, so a leading sign is refused outright; overflow
  // shows up as a nonzero errno.
  if (errno != 0 || *end != '\0' || text[0] == '-' || text[0] == '+') return false;
  value = v;
  return true;
}

// A recorded relative path must stay below the install folder: it is what
// an uninstall removes.
bool SafeRelative(const std::string& path) { return !path.empty() && CleanEntryName(path) == path; }

// Always false, so callers can return it directly; the message is filled in only when asked for.
bool Fail(std::string* problem, size_t line, const std::string& what) {
  if (problem) *problem = "line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

std::string ManifestPathFor(const std::string& installDir, int gameId) {
  if (installDir.empty()) return {};
  std::string path = installDir;
  if (path.back() != '/') path += '/';
  // For "/games" and game 7 this gives "/games/auro-install-7.manifest"; a trailing "/" is added
  // only when it is missing.
  return path + "auro-install-" + std::to_string(gameId) + ".manifest";
}

void AddUnpacked(InstallManifest& manifest, const std::vector<UnpackedEntry>& unpacked) {
  // Seeded with the folders already recorded, so merging again adds no duplicates.
  std::set<std::string> known(manifest.folders.begin(), manifest.folders.end());
  auto addFolder = [&](const std::string& folder) {
    // Parents first: every prefix ending before a "/".
    for (size_t slash = folder.find('/'); ; slash = folder.find('/', slash + 1)) {
      const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
      if (!part.empty() && known.insert(part).second) manifest.folders.push_back(part);
      if (slash == std::string::npos) break;
    }
  };
  for (const UnpackedEntry& entry : unpacked) {
    if (entry.kind == UnpackedEntry::Kind::kFolder) {
      addFolder(entry.name);
      continue;
    }
    const size_t slash = entry.name.rfind('/');
    // A file's parent folders are recorded, but the file itself goes to the file list.
    if (slash != std::string::npos) addFolder(entry.name.substr(0, slash));
    ManifestFile file;
    file.path = entry.name;
    file.size = entry.size;
    file.crc = entry.crc;
    file.link = entry.kind == UnpackedEntry::Kind::kLink;
    bool replaced = false;
    // Each entry with the same path is replaced, so a later unpack's size and CRC override earlier
    // ones.
    for (ManifestFile& old : manifest.files) {
      if (old.path == file.path) {
        old = file;
        replaced = true;
      }
    }
    if (!replaced) manifest.files.push_back(file);
  }
}

uint64_t InstalledSize(const InstallManifest& manifest) {
  uint64_t total = 0;
  for (const ManifestFile& file : manifest.files) {
    // Links are not counted, since their recorded size is the length of the link target.
    if (!file.link) total += file.size;
  }
  return total;
}

std::string ManifestText(const InstallManifest& m) {
  std::string text = std::string(kFormatLine) + "\n";
  Line(text, {"game", std::to_string(m.gameId)});
  Line(text, {"name", m.gameName});
  Line(text, {"version", m.version});
  Line(text, {"installDir", m.installDir});
  Line(text, {"root", m.rootFolder});
  Line(text, {"package", m.package});
  Line(text, {"packageUrl", m.packageUrl});
  Line(text, {"packageSha256", m.packageSha256});
  Line(text, {"packageSize", std::to_string(m.packageSize)});
  Line(text, {"gamePath", m.gamePath});
  for (const std::string& folder : m.folders) Line(text, {"folder", folder});
  for (const ManifestFile& f : m.files) {
    char crc[9];
    // Written as eight zero-padded lowercase hex digits, such as "0000001a"; the parser requires
    // exactly eight characters.
    std::snprintf(crc, sizeof crc, "%08" PRIx32, f.crc);
    Line(text, {f.link ? "link" : "file", std::to_string(f.size), crc, f.path});
  }
  for (const ManifestValue& v : m.registry) Line(text, {"registry", v.key, v.name, v.value});
  for (const std::string& name : m.launchers) Line(text, {"launcher", name});
  for (const ManifestValue& v : m.logon) Line(text, {"logon", v.key, v.name, v.value});
  return text;
}

bool ParseManifest(const std::string& text, InstallManifest& manifest, std::string* problem) {
  // Parsed into a local record, so the caller's manifest stays unchanged when parsing fails.
  InstallManifest m;
  size_t lineNo = 0;
  size_t at = 0;
  bool sawGame = false;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // Every line must end with a line break, the last one included.
    if (end == std::string::npos) return Fail(problem, lineNo + 1, "the last line is cut off");
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    if (lineNo == 1) {
      if (line != kFormatLine) return Fail(problem, 1, "not an install manifest");
      continue;
    }
    std::vector<std::string> fields;
    size_t start = 0;
    // A line without tabs gives one field; an empty line gives one empty field and fails further
    // down as an unreadable record.
    for (;;) {
      const size_t tab = line.find('\t', start);
      std::string field;
      if (!Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start), field)) {
        return Fail(problem, lineNo, "bad escape");
      }
      fields.push_back(field);
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const std::string& kind = fields[0];
    // Each record needs exactly the number of fields its kind expects.
    auto want = [&](size_t count) { return fields.size() == count; };
    uint64_t number = 0;
    // Game numbers above INT32_MAX are refused, so the cast to int cannot overflow.
    if (kind == "game" && want(2) && Number(fields[1], number) && number <= INT32_MAX) {
      m.gameId = static_cast<int>(number);
      sawGame = true;
    } else if (kind == "name" && want(2)) {
      m.gameName = fields[1];
    } else if (kind == "version" && want(2)) {
      m.version = fields[1];
    } else if (kind == "installDir" && want(2) && !fields[1].empty() && fields[1][0] == '/' &&
               fields[1].back() == '/') {
      m.installDir = fields[1];
    } else if (kind == "root" && want(2)) {
      m.rootFolder = fields[1];
    } else if (kind == "package" && want(2)) {
      m.package = fields[1];
    } else if (kind == "packageUrl" && want(2)) {
      m.packageUrl = fields[1];
    } else if (kind == "packageSha256" && want(2)) {
      m.packageSha256 = fields[1];
    } else if (kind == "packageSize" && want(2) && Number(fields[1], number)) {
      m.packageSize = number;
    } else if (kind == "gamePath" && want(2)) {
      m.gamePath = fields[1];
    } else if (kind == "folder" && want(2) && SafeRelative(fields[1])) {
      m.folders.push_back(fields[1]);
    } else if ((kind == "file" || kind == "link") && want(4) && Number(fields[1], number) &&
               fields[2].size() == 8 && SafeRelative(fields[3])) {
      uint64_t crc = 0;
      if (!Number(fields[2], crc, 16)) return Fail(problem, lineNo, "bad CRC");
      ManifestFile file;
      file.size = number;
      file.crc = static_cast<uint32_t>(crc);
      file.path = fields[3];
      file.link = kind == "link";
      m.files.push_back(file);
    } else if ((kind == "registry" || kind == "logon") && want(4) && !fields[1].empty() && !fields[2].empty()) {
      (kind == "registry" ? m.registry : m.logon).push_back(ManifestValue{fields[1], fields[2], fields[3]});
    } else if (kind == "launcher" && want(2) && !fields[1].empty()) {
      m.launchers.push_back(fields[1]);
    } else {
      // Any unknown kind, or a known kind with wrong fields, rejects the whole manifest.
      return Fail(problem, lineNo, "unreadable record '" + kind + "'");
    }
  }
  if (lineNo == 0) return Fail(problem, 1, "empty");
  // Records of the same single-value kind simply overwrite each other; only the game number and
  // install folder are required.
  if (!sawGame || m.installDir.empty()) return Fail(problem, lineNo, "no game or install folder");
  manifest = std::move(m);
  return true;
}

bool WriteManifest(const std::string& path, const InstallManifest& manifest) {
  return platform::WriteFileDurably(path, ManifestText(manifest), 0644);
}

bool ReadManifest(const std::string& path, InstallManifest& manifest, std::string* problem) {
  // Binary mode reads the bytes unchanged, so the parser sees the line breaks exactly as they were
  // written.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (problem) *problem = "cannot be read";
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseManifest(text, manifest, problem);
}
