/*
 * Resolves the program's folders in a fixed order. A non-empty AURO_MACHINE_ROOT wins, and every
 * path is built under it. Otherwise root (effective uid 0) gets system folders, and other users
 * get their XDG folders, taken from the environment with home-relative defaults. RuntimeDir is the
 * only function here that may create a folder, through EnsurePrivateDir. Paths are computed on
 * each call, so changes to the environment take effect at once.
 */
#include "platform/MachinePaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool IsRoot() { return geteuid() == 0; }

// An unset or empty variable falls back to a folder under HomeDir; for example, with XDG_DATA_HOME
// unset and HOME=/h the result is /h/.local/share.
std::string XdgDir(const char* env, const char* fallbackUnderHome) {
  std::string v = EnvOrEmpty(env);
  if (!v.empty()) return v;
  return HomeDir() + "/" + fallbackUnderHome;
}

// Reads XDG_DESKTOP_DIR from the user-dirs file the way xdg-user-dir does.
std::string UserDesktopDir() {
  const std::string config = XdgDir("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs";
  std::ifstream in(config);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Only a leading $HOME is expanded and only absolute results count, so the first usable
    // XDG_DESKTOP_DIR line wins; a missing file or no such line gives ~/Desktop.
    if (value.rfind("$HOME", 0) == 0) value = HomeDir() + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return HomeDir() + "/Desktop";
}

}  // namespace

std::string MachineRoot() {
  std::string root = EnvOrEmpty("AURO_MACHINE_ROOT");
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string HomeDir() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  // Without HOME the password entry is used, and /tmp is the last resort.
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/tmp";
}

std::string CommonAppDataDir() {
  const std::string root = MachineRoot();
  if (!root.empty()) return root + "/ProgramData";
  if (IsRoot()) return "/var/lib";
  return XdgDir("XDG_DATA_HOME", ".local/share");
}

std::string CommonDesktopDir() {
  const std::string root = MachineRoot();
  if (!root.empty()) return root + "/Desktop";
  return UserDesktopDir();
}

std::string CommonStartMenuDir() {
  const std::string root = MachineRoot();
  if (!root.empty()) return root + "/StartMenu";
  if (IsRoot()) return "/usr/local/share/applications";
  return XdgDir("XDG_DATA_HOME", ".local/share") + "/applications";
}

std::string AutostartDir() {
  const std::string root = MachineRoot();
  if (!root.empty()) return root + "/autostart";
  if (IsRoot()) return "/etc/xdg/autostart";
  return XdgDir("XDG_CONFIG_HOME", ".config") + "/autostart";
}

std::string RegistryStorePath() {
  const std::string root = MachineRoot();
  if (!root.empty()) return root + "/registry.db";
  if (IsRoot()) return "/var/lib/auro-registry/registry.db";
  return XdgDir("XDG_DATA_HOME", ".local/share") + "/auro-registry/registry.db";
}

std::string RuntimeDir() {
  const std::string root = MachineRoot();
  if (!root.empty()) return root + "/run";
  std::string dir = EnvOrEmpty("XDG_RUNTIME_DIR");
  if (!dir.empty()) return dir;
  // No session folder: one of our own in the shared temporary folder, which
  // no other user may hold or plant.
  std::string tmp = EnvOrEmpty("TMPDIR");
  // An empty or relative TMPDIR is ignored.
  if (tmp.empty() || tmp.front() != '/') tmp = "/tmp";
  while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
  return EnsurePrivateDir(tmp + "/auro-" + std::to_string(geteuid()));
}

std::string EnsurePrivateDir(const std::string& path) {
  if (path.empty()) return {};
  // A path that already exists is accepted here; what it is gets checked below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // lstat does not follow links, so a symbolic link at the path fails the folder and owner checks.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  // Any group or other bits (mode & 077) are removed; 0755 becomes 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return {};
  return path;
}

std::string ExecutableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc/self/exe, the current folder is assumed.
  if (ec) return "./";
  std::string dir = exe.parent_path().string();
  AppendBackslash(dir);
  return dir;
}

std::string ExecutableName() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "auro";
  return exe.filename().string();
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // True also when the folder already existed; false when the path names a file.
  return std::filesystem::is_directory(path, ec);
}

void AppendBackslash(std::string& path) {
  if (!path.empty() && path.back() != kPathSeparator) path.push_back(kPathSeparator);
}

}  // namespace platform
