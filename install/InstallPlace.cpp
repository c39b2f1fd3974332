#include "install/InstallPlace.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "install/EntryName.h"
#include "platform/MachinePaths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSystemFolders[] = {"/bin",   "/boot", "/dev",  "/etc", "/lib", "/lib32", "/lib64",
                                          "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr",  "/var"};

// Absolute, with links of the existing part resolved, without a trailing "/".
std::string Resolved(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return {};
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  std::string out = (ec ? absolute.lexically_normal() : canonical.lexically_normal()).string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// True when `path` is `folder` or lies below it.
bool Within(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.empty()) return false;
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

std::string InstallDirOf(const std::string& downloadDir) {
  if (downloadDir.empty()) return {};
  std::error_code ec;
  fs::path absolute = fs::absolute(downloadDir + "/../", ec);
  if (ec) return {};
  std::string dir = absolute.lexically_normal().string();
  platform::AppendBackslash(dir);
  return dir;
}

std::string UnsafeInstallPlace(const std::string& installDir, const std::string& zipRootPath) {
  const std::string dir = Resolved(installDir);
  if (dir.empty()) return "the install folder is not known";
  if (dir == "/") return "the install folder is the file system's root";
  const std::string root = CleanEntryName(zipRootPath);
  const std::string target = Resolved(root.empty() ? dir : dir + "/" + root);
  for (const char* system : kSystemFolders) {
    if (Within(target, system)) return "the package would be unpacked into the system folder " + std::string(system);
  }
  // The program's state: the folders that hold it, the data folder and the
  // store. The game gets no place among them, over them or inside them.
  const std::string machineRoot = Resolved(platform::MachineRoot());
  const std::string dataFolder = Resolved(platform::CommonAppDataDir());
  const std::string registry = Resolved(platform::RegistryStorePath());
  const std::string registryFolder = FolderOf(registry);
  for (const std::string& holder : {machineRoot, dataFolder, registryFolder}) {
    if (!holder.empty() && dir == holder) return "the package would be unpacked next to the program's state in " + holder;
  }
  for (const std::string& state : {machineRoot, dataFolder, registry}) {
    if (Within(state, target)) return "the package would be unpacked next to the program's state in " + state;
  }
  // The store's own folder counts when it is one of its own (under a machine
  // root the store lies directly in the root, beside everything else).
  for (const std::string& stateFolder : {dataFolder, registryFolder == machineRoot ? std::string() : registryFolder}) {
    if (Within(target, stateFolder)) return "the package would be unpacked into the program's state folder " + stateFolder;
  }
  return {};
}
