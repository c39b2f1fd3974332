#include "install/EntryName.h"

#include <string_view>
#include <vector>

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
  for (std::string_view step : {"\\..\\", "\\../", "/../", "/..\\"}) {
    size_t at = name.find(step);
    if (at < first) first = at;
  }
  if (first != std::string::npos) {
    name.erase(0, first + 4);
    return true;
  }
  if (name == ".." || name.rfind("../", 0) == 0 || name.rfind("..\\", 0) == 0) {
    name.erase(0, 2);
    return true;
  }
  return false;
}

}  // namespace

std::string CleanEntryName(const std::string& stored) {
  std::string name = stored;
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
