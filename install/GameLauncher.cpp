/*
 * Works out where an installed game and the platform client live, either from the install folder
 * or from the "path" values recorded in the registry, and acts on that: creating the game's
 * desktop launcher, starting the game, and recording paths after an installation.
 * InstalledGamePath builds a path from the install folder. GetGamePath and GetClientPath read
 * recorded values and accept only absolute paths to existing regular files. CreateGameShortcut and
 * StartGame fall back on these look-ups when no path is given or built. RegisterInstalledGame
 * writes the registry values before creating the launcher, so that the launcher look-up can
 * already see the game key's fresh "path".
 */
#include "install/GameLauncher.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "install/EntryName.h"
#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/DesktopEntry.h"
#include "platform/MachinePaths.h"
#include "platform/Process.h"

namespace {

// The folder part of a path, up to and including its last separator.
std::string FolderOf(const std::string& path) {
  // For "/opt/g/run" this gives "/opt/g/"; a path without any "/" gives an empty string, which
  // GetGamePath treats as not found.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithoutQuotes(std::string text) {
  // Every double quote is removed, wherever it stands in the text, not only the surrounding pair.
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
}

// A recorded path names a file only when it is absolute: a relative one
// would depend on whatever folder this program was started in.
bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as a file; a folder does not.
  return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A recorded path value, without the double quotes it may carry.
bool ReadRecordedPath(const std::string& key, std::string& out) {
  std::string value;
  // An empty key is not read at all, so a game record without RegUrl reports nothing recorded.
  if (key.empty() || !ReadRegString(key, "path", value)) return false;
  out = WithoutQuotes(value);
  return true;
}

// These editions are found through GetGamePath when starting; all others are found through
// GetClientPath.
bool LaunchesThroughGamePath(int id) { return IsDirectGameEdition(id) || IsSilentEdition(id); }

// A registry write, recorded for its statistics event; errno stands for the
// system's last-error code.
bool WriteAndRecord(const std::string& key, const std::string& name, const std::string& value,
                    bool platformKey, RegistrationOutcome& outcome) {
  // Cleared first, so that the recorded error belongs to this write and not to an earlier call.
  errno = 0;
  RegistryWrite write;
  write.platformKey = platformKey;
  write.written = WriteRegString(key, name, value);
  write.error = errno;
  write.name = name;
  write.value = value;
  // Each attempt is appended, failed or not, so the outcome lists the writes in the order they
  // were made.
  outcome.writes.push_back(write);
  return write.written;
}

}  // namespace

std::string InstalledGamePath(const LaunchContext& ctx) {
  if (ctx.installDir.empty() || !BelongsToEdition(ctx.game, ctx.edition)) return {};
  std::string dir = ctx.installDir;
  platform::AppendBackslash(dir);
  const std::string root = CleanEntryName(ctx.game.ZipRootPath);
  const std::string name = CleanEntryName(ctx.game.InstallName);
  const int id = ctx.edition.gameId;
  if (IsDirectGameEdition(id)) {
    if (name.empty()) return {};
    // With dir "/games/", root "pack" and name "run" this gives "/games/pack/run"; with an empty
    // root it gives "/games/run".
    return root.empty() ? dir + name : dir + root + "/" + name;
  }
  if (IsSilentEdition(id)) return {};
  if (name.empty()) return {};
  return dir + root + "/" + CleanEntryName(ctx.game.SilenceInstallPath) + "/" + name;
}

bool GetGamePath(const LaunchContext& ctx, std::string& out) {
  if (!BelongsToEdition(ctx.game, ctx.edition)) return false;
  std::string path;
  if (ReadRecordedPath(ctx.game.RegUrl, path)) {
    // A recorded game path takes precedence: if it names no existing file, the result is false
    // even when the client's key would lead to the game.
    if (!FileExists(path)) return false;  // the client's key is not tried then
    out = path;
    return true;
  }
  std::string client;
  if (ReadRecordedPath(kClientRegKey, client)) {
    std::string folder = FolderOf(client);
    std::string name = CleanEntryName(ctx.game.InstallName);
    if (folder.empty() || name.empty()) return false;
    // A client recorded as "/opt/c/client" with SilenceInstallPath "sub" and name "run" gives
    // "/opt/c/sub/run".
    path = folder + CleanEntryName(ctx.game.SilenceInstallPath) + "/" + name;
    if (FileExists(path)) {
      out = path;
      return true;
    }
  }
  return false;
}

std::string GetClientPath(const LaunchContext& ctx) {
  std::string path;
  if (BelongsToEdition(ctx.game, ctx.edition) && ReadRecordedPath(ctx.game.RegUrl, path) &&
      FileExists(path)) {
    // The client is looked for beside the recorded game, as that folder plus the edition's
    // clientPath; this file itself is not checked for existence.
    return FolderOf(path) + ctx.edition.clientPath;
  }
  // Reached also when the record is not the edition's; it then returns the client's recorded file
  // as it stands.
  if (ReadRecordedPath(kClientRegKey, path) && FileExists(path)) return path;
  return {};
}

ShortcutOutcome CreateGameShortcut(const LaunchContext& ctx, const std::string& target) {
  ShortcutOutcome outcome;
  if (!BelongsToEdition(ctx.game, ctx.edition)) return outcome;
  const int id = ctx.edition.gameId;
  std::string path = target;
  if (path.empty()) {
    // Silent editions get no launcher unless the caller names a target.
    if (IsSilentEdition(id)) {
      path.clear();
    } else if (IsDirectGameEdition(id)) {
      if (!GetGamePath(ctx, path)) path.clear();
    } else {
      path = GetClientPath(ctx);
    }
  }
  if (path.empty()) return outcome;

  const std::string folder = FolderOf(path);
  // Direct editions take the executable itself as icon; the others take the Icon file under
  // SilenceInstallPath, beside the target's folder.
  const std::string icon = IsDirectGameEdition(id) ? path
                                                   : folder + CleanEntryName(ctx.game.SilenceInstallPath) +
                                                         "/" + CleanEntryName(ctx.game.Icon);
  // Cleared first, so that outcome.error reflects only the shortcut creation.
  errno = 0;
  outcome.target = path;
  outcome.created = CreateShortcut(path, folder, icon, ctx.edition.clientLaunchArgument,
                                   ctx.game.DesktopLinkName + ".lnk");
  outcome.error = errno;
  // The desktop is refreshed only after a launcher was actually created.
  if (outcome.created) RefreshDesktop();
  return outcome;
}

bool CreateDownloaderShortcut(const InstallEdition& edition) {
  const std::string folder = platform::ExecutableDir();
  const std::string target = folder + platform::ExecutableName();
  // The downloader's launcher is created with no icon and no arguments, named by the edition.
  if (!CreateShortcut(target, folder, "", "", edition.shortcutName)) return false;
  RefreshDesktop();
  return true;
}

ShortcutOutcome InstalledHousekeeping(const LaunchContext& ctx) {
  // Failures here are only logged; the remaining steps still run.
  if (!DeleteShortcut(ctx.edition.shortcutName)) AppLog("Install succ. Delete desktop shortcup [FAILED].");
  DeleteRegValue(kRunRegKey, ctx.edition.executableName);
  ShortcutOutcome shortcut = CreateGameShortcut(ctx, "");
  if (!shortcut.created) AppLog("Init status. Create game desktop short link [FAILED].");
  return shortcut;
}

LaunchOutcome StartGame(const LaunchContext& ctx) {
  AppLog("StartGame. installDir[%s]", ctx.installDir.c_str());
  const int id = ctx.edition.gameId;
  std::string path;
  // With an install folder, the path is built from it. Direct editions prefer InstallEndName
  // directly under the folder, so "/games/" and "end" give "/games/end". All other editions,
  // silent ones included, start the client file under the root folder.
  if (!ctx.installDir.empty() && BelongsToEdition(ctx.game, ctx.edition)) {
    std::string dir = ctx.installDir;
    platform::AppendBackslash(dir);
    const std::string root = CleanEntryName(ctx.game.ZipRootPath);
    if (IsDirectGameEdition(id)) {
      const std::string endName = CleanEntryName(ctx.game.InstallEndName);
      const std::string name = CleanEntryName(ctx.game.InstallName);
      if (!endName.empty()) {
        path = dir + endName;
      } else if (!name.empty()) {
        path = dir + root + "/" + name;
      }
    } else {
      path = dir + root + "/" + kClientExeName;
    }
  }
  // Without an install folder, for example at start-up, the path comes from the recorded values.
  if (path.empty()) {
    if (LaunchesThroughGamePath(id)) {
      if (!GetGamePath(ctx, path)) path.clear();
    } else {
      path = GetClientPath(ctx);
    }
  }

  LaunchOutcome outcome;
  outcome.path = path;
  if (!path.empty()) {
    // The target path goes first, as the program's own argument, followed by the edition's split
    // launch arguments.
    std::vector<std::string> argv{path};
    for (std::string& arg : platform::SplitCommandLine(ctx.edition.clientLaunchArgument, false)) {
      argv.push_back(std::move(arg));
    }
    platform::SpawnOptions options;
    // The game runs with its own folder as working folder.
    options.workingDir = FolderOf(path);
    options.idlePriority = true;
    pid_t pid = platform::SpawnProcess(argv, options);
    // Only a positive pid counts as started; errno is taken at once after a failure, before any
    // other call can change it.
    outcome.started = pid > 0;
    if (outcome.started) {
      AppLog("Start game. path[%s], pid[%d].", path.c_str(), static_cast<int>(pid));
    } else {
      outcome.error = errno;
      AppLog("Start game [FAILED]. path[%s], errno[%d].", path.c_str(), outcome.error);
    }
  }
  return outcome;
}

RegistrationOutcome RegisterInstalledGame(LaunchContext& ctx) {
  const int id = ctx.edition.gameId;
  RegistrationOutcome outcome;
  std::string gamePath;
  if (BelongsToEdition(ctx.game, ctx.edition)) {
    // This changes the caller's install folder. The emptiness check that follows depends on an
    // empty folder still being empty after it.
    platform::AppendBackslash(ctx.installDir);
    if (ctx.installDir.empty()) {
      // An installer package records the game itself; paths built from the
      // empty install folder would be relative, so nothing is written here.
      AppLog("Install succ. Installer package, the installer records the game itself.");
    } else {
      const std::string clientPath =
          ctx.installDir + CleanEntryName(ctx.game.ZipRootPath) + "/" + kClientExeName;
      gamePath = InstalledGamePath(ctx);
      // Nothing is written when the game path is empty, as for silent editions; the client's key
      // is then left alone too.
      if (!gamePath.empty()) {
        // The three writes are independent: a failed one is logged and recorded, and the next one
        // is still tried.
        if (!WriteAndRecord(kClientRegKey, "path", clientPath, true, outcome)) {
          AppLog("Install succ. Write reg Zudera path[FAILED], path[%s]", clientPath.c_str());
        }
        if (!WriteAndRecord(ctx.game.RegUrl, "path", gamePath, false, outcome)) {
          AppLog("Install succ. Write reg [FAILED], path[%s]", gamePath.c_str());
        }
        if (!WriteAndRecord(ctx.game.RegUrl, "version", ctx.game.VersionNo, false, outcome)) {
          AppLog("Install succ. Write reg [FAILED], version[%s]", ctx.game.VersionNo.c_str());
        }
      }
    }
  }

  if (!DeleteShortcut(ctx.edition.shortcutName)) AppLog("Install succ. Delete desktop shortcup [FAILED].");
  DeleteRegValue(kRunRegKey, ctx.edition.executableName);
  // For non-direct editions the empty target makes CreateGameShortcut look up the game key's
  // "path" written just above. Direct editions pass the built path, or an empty one, which then
  // falls back on GetGamePath.
  outcome.shortcut = CreateGameShortcut(ctx, IsDirectGameEdition(id) ? gamePath : std::string());
  if (!outcome.shortcut.created) AppLog("Install succ. Create game desktop shortcup [FAILED].");
  return outcome;
}
