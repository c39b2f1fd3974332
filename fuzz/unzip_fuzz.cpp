// The unpacker on whole archives: whatever the archive holds, nothing is
// written beside the install folder and nothing inside it is a link that
// leads out.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "install/ZipUnpacker.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& scratch = fuzzsupport::Scratch();
  const std::string package = scratch + "/package.zip";
  const std::string install = scratch + "/install";
  std::error_code ec;
  fs::remove_all(install, ec);
  fs::create_directories(install);
  fuzzsupport::WriteFile(package, data, size);
  UnpackZip(package, install, {});
  for (const auto& entry : fs::directory_iterator(scratch)) {
    std::string name = entry.path().filename().string();
    fuzzsupport::Require(name == "package.zip" || name == "install", "nothing beside the install folder");
  }
  const fs::path root = fs::canonical(install);
  for (auto it = fs::recursive_directory_iterator(install, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (!it->is_symlink()) continue;
    fs::path resolved = fs::weakly_canonical(it->path(), ec);
    std::string r = resolved.string(), base = root.string();
    fuzzsupport::Require(r == base || r.rfind(base + "/", 0) == 0, "links lead inside the install folder");
  }
  return 0;
}
