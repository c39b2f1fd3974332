// Zip entry names: whatever an archive stores, the cleaned name stays inside
// the install folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "install/EntryName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name = CleanEntryName(std::string(reinterpret_cast<const char*>(data), size));
  // Everything may clean away, e.g. ".." or "/", and an empty name has nothing to check.
  if (name.empty()) return 0;
  fuzzsupport::Require(name[0] != '/', "relative");
  fuzzsupport::Require(name.back() != '/', "no trailing separator");
  fuzzsupport::Require(name.find('\\') == std::string::npos, "no backslash");
  size_t start = 0;
  // Checks each part between slashes; the last has no slash after it, so substr to npos takes the
  // rest and the loop ends. "a/b" gives "a", then "b".
  for (;;) {
    size_t slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    fuzzsupport::Require(!part.empty() && part != "." && part != "..", "no empty, '.' or '..' part");
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return 0;
}
