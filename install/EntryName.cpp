/*
 * Cleans archive entry names into relative paths below the install folder, decodes their stored
 * bytes to UTF-8, renders them for logs and tests them against the package root; CleanEntryName
 * first repeats the stripping rules until none applies, then normalizes the parts.
 */
#include "install/EntryName.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Text.h"

namespace {

// One pass of the historic cleaning rules; false when none applied.
bool CleanOnce(std::string& name) {
  if (name.size() >= 2 && name[1] == ':') {  // drive prefix
    name.erase(0, 2);
    return true;
  }
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
    name.erase(0, 1);
    return true;
  }
  size_t first = std::string::npos;
  // Takes the earliest of the four step forms and erases up to and through it: "a/../b" becomes
  // "b", "..\..\evil.dll" becomes "evil.dll".
  for (std::string_view step : {"\\..\\", "\\../", "/../", "/..\\"}) {
    size_t at = name.find(step);
    if (at < first) first = at;
  }
  if (first != std::string::npos) {
    name.erase(0, first + 4);
    return true;
  }
  // A leading ".." loses its two dots; the separator left behind is stripped on the next pass.
  if (name == ".." || name.rfind("../", 0) == 0 || name.rfind("..\\", 0) == 0) {
    name.erase(0, 2);
    return true;
  }
  return false;
}

}  // namespace

std::string CleanEntryName(const std::string& stored) {
  std::string name = stored;
  // Each rule that applies shortens the name, so the loop ends.
  while (CleanOnce(name)) {
  }
  // Backslashes separate folders in archives made on Windows.
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    // A ".." still left now steps back one kept part, and at the start it is dropped.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

bool DecodeEntryName(const std::string& stored, bool utf8Flag, const char* codePage, std::string& utf8) {
  if (platform::IsValidUtf8(stored)) {
    utf8 = stored;
    return true;
  }
  if (utf8Flag || !codePage || !*codePage) return false;
  return platform::DecodeCodePage(stored, codePage, utf8);
}

std::string PrintableEntryName(const std::string& stored) {
  if (platform::IsValidUtf8(stored)) return stored;
  std::string out;
  for (unsigned char c : stored) {
    if (c < 0x80 && c >= 0x20) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// The prefix must end at a separator: root "game" holds "game/x" but not "games/x".
bool InsideRootFolder(const std::string& name, const std::string& root) {
  if (root.empty()) return true;
  return name.size() >= root.size() && name.compare(0, root.size(), root) == 0 &&
         (name.size() == root.size() || name[root.size()] == '/');
}
