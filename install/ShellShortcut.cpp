/*
 * Turns a shortcut name into a desktop-entry file name and writes, deletes or refreshes launchers
 * in the common desktop and start-menu folders. CreateShortcut builds one desktop entry from the
 * target and its split arguments and saves it to both folders, and DeleteShortcut unlinks the same
 * file name from both. RefreshDesktop runs a desktop tool afterwards so menus pick the change up.
 */
#include <unistd.h>

#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/DesktopEntry.h"
#include "platform/MachinePaths.h"
#include "platform/Process.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string LowerTail(const std::string& s, size_t n) {
  // When the string is shorter than `n`, the whole string is lowered, so "lnk" never equals
  // ".lnk".
  std::string t = s.size() >= n ? s.substr(s.size() - n) : s;
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

std::string DesktopFileName(const std::string& shortcutName) {
  if (shortcutName.empty() || shortcutName == "." || shortcutName == ".." ||
      shortcutName.find('/') != std::string::npos ||
      shortcutName.find('\0') != std::string::npos) {
    return {};
  }
  // Only the ".lnk" check ignores case; ".desktop" must match exactly, so "Game.LNK" gives
  // "Game.desktop" but "Game.Desktop" gives "Game.Desktop.desktop".
  if (LowerTail(shortcutName, 4) == ".lnk") {
    return shortcutName.substr(0, shortcutName.size() - 4) + ".desktop";
  }
  if (EndsWith(shortcutName, ".desktop")) return shortcutName;
  return shortcutName + ".desktop";
}

bool CreateShortcut(const std::string& targetPath, const std::string& workingFolder,
                    const std::string& iconFile, const std::string& arguments,
                    const std::string& shortcutName) {
  const std::string desktop = platform::CommonDesktopDir();
  if (desktop.empty()) {
    AppLog("Get desktop path [FAILED].");
    return false;
  }
  const std::string menu = platform::CommonStartMenuDir();
  if (menu.empty()) {
    AppLog("Get start menu path [FAILED].");
    return false;
  }
  const std::string fileName = DesktopFileName(shortcutName);
  if (fileName.empty() || targetPath.empty()) return false;

  // The target is the first word of Exec, and the extra arguments follow as separate words from
  // SplitCommandLine.
  std::vector<std::string> args{targetPath};
  if (!arguments.empty()) {
    for (std::string& a : platform::SplitCommandLine(arguments, false)) args.push_back(std::move(a));
  }
  const std::string exec = platform::BuildExec(args);
  if (exec.empty()) return false;

  platform::DesktopEntry entry;
  entry.Set("Type", "Application");
  // Every name DesktopFileName returns ends in ".desktop", eight characters, so Name is the file
  // name without that ending, e.g. "Game" for "Game.desktop".
  entry.Set("Name", fileName.substr(0, fileName.size() - 8));
  entry.Set("Exec", exec);
  if (!workingFolder.empty()) entry.Set("Path", workingFolder);
  if (!iconFile.empty()) entry.Set("Icon", iconFile);
  entry.Set("Terminal", "false");

  std::string desktopPath, menuPath;
  if (!FormatPath(desktopPath, "%s/%s", desktop.c_str(), fileName.c_str()) ||
      !FormatPath(menuPath, "%s/%s", menu.c_str(), fileName.c_str())) {
    return false;
  }
  // Both folders are created if missing, before anything is written into them.
  platform::CreateDirectories(desktop);
  platform::CreateDirectories(menu);
  platform::WriteDesktopEntry(desktopPath, entry, true);  // the result is not examined
  return platform::WriteDesktopEntry(menuPath, entry, true);
}

bool DeleteShortcut(const std::string& shortcutName) {
  const std::string desktop = platform::CommonDesktopDir();
  if (desktop.empty()) return false;
  const std::string menu = platform::CommonStartMenuDir();
  if (menu.empty()) {
    AppLog("Get start menu path [FAILED].");
    return false;
  }
  const std::string fileName = DesktopFileName(shortcutName);
  // The result is true even when the files were already gone or unlink failed; false means only
  // that a folder path was unknown.
  if (fileName.empty()) return true;  // nothing of that name can exist
  std::string path;
  if (FormatPath(path, "%s/%s", desktop.c_str(), fileName.c_str())) ::unlink(path.c_str());
  if (FormatPath(path, "%s/%s", menu.c_str(), fileName.c_str())) ::unlink(path.c_str());
  return true;
}

void RefreshDesktop() {
  if (!platform::MachineRoot().empty()) return;
  std::vector<std::string> argv;
  // xdg-desktop-menu is preferred; update-desktop-database is run on the menu folder only when the
  // first is not found on PATH.
  if (!platform::FindInPath("xdg-desktop-menu").empty()) {
    argv = {"xdg-desktop-menu", "forceupdate"};
  } else if (!platform::FindInPath("update-desktop-database").empty()) {
    argv = {"update-desktop-database", platform::CommonStartMenuDir()};
  } else {
    return;
  }
  platform::SpawnOptions options;
  options.quiet = true;
  const pid_t pid = platform::SpawnProcess(argv, options);
  // Waits for the tool to finish, so the menus are current when this returns.
  if (pid > 0) platform::WaitProcess(pid, nullptr);
}
