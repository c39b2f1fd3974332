/*
 * Removes a game using its manifest alone: recorded files, then recorded folders in reverse order,
 * then registry and log-on values, launchers, optionally the package, and finally the manifest and
 * installed-list entry. Each item is counted as removed, passed over as absent, or listed in
 * `left` with a reason. Only a failure to remove something still present clears `complete`, and
 * then the manifest is kept so the next attempt knows what remains.
 */
#include "install/Uninstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "install/FolderWalk.h"
#include "install/InstalledGames.h"
#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/UniqueFd.h"

namespace {

// kAbsent means there is nothing to do; kLeft means the entry is there but was not removed, with
// `why` set.
enum class Removal { kRemoved, kAbsent, kLeft };

Removal RemoveEntry(const std::string& root, const std::string& path, bool folder, std::string& why) {
  std::string leaf;
  platform::UniqueFd parent = OpenParentBelow(root, path, leaf);
  if (!parent) return Removal::kAbsent;  // its folder is gone (or is a link: not ours to follow)
  struct stat st {};
  if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Removal::kAbsent;
  // A type mismatch means something else now stands at the path, so it is left rather than
  // removed.
  if (folder != S_ISDIR(st.st_mode)) {
    why = folder ? "not a folder any more" : "a folder stands in its place";
    return Removal::kLeft;
  }
  if (::unlinkat(parent.get(), leaf.c_str(), folder ? AT_REMOVEDIR : 0) == 0) return Removal::kRemoved;
  // Removing a folder that still has contents reports ENOTEMPTY or EEXIST depending on the system;
  // both read as "not empty".
  why = (errno == ENOTEMPTY || errno == EEXIST) ? "not empty" : std::strerror(errno);
  return Removal::kLeft;
}

bool RemoveValueIfUnchanged(const ManifestValue& value, UninstallOutcome& outcome) {
  std::string current;
  if (!ReadRegString(value.key, value.name, current)) return true;  // already gone
  // A value changed since the install is listed and left, but returns true, so it does not make
  // the uninstall incomplete.
  if (current != value.value) {
    outcome.left.push_back(value.key + " " + value.name + ": changed since the install");
    return true;
  }
  if (!DeleteRegValue(value.key, value.name)) {
    outcome.left.push_back(value.key + " " + value.name + ": cannot be removed");
    return false;
  }
  ++outcome.valuesRemoved;
  return true;
}

}  // namespace

UninstallOutcome UninstallGame(const InstallManifest& manifest, const std::string& manifestPath,
                               bool removePackage) {
  UninstallOutcome outcome;
  const std::string& root = manifest.installDir;
  for (const ManifestFile& file : manifest.files) {
    std::string why;
    switch (RemoveEntry(root, file.path, false, why)) {
      case Removal::kRemoved: ++outcome.filesRemoved; break;
      case Removal::kAbsent: break;
      case Removal::kLeft:
        outcome.left.push_back(file.path + ": " + why);
        outcome.complete = false;
        break;
    }
  }
  for (auto folder = manifest.folders.rbegin(); folder != manifest.folders.rend(); ++folder) {
    std::string why;
    // A folder left here never clears `complete`; an absent one adds nothing to `left` because
    // `why` stays empty.
    if (RemoveEntry(root, *folder, true, why) == Removal::kRemoved) {
      ++outcome.foldersRemoved;
    } else if (!why.empty()) {
      outcome.left.push_back(*folder + ": " + why);  // the player's own files stay
    }
  }
  for (const ManifestValue& value : manifest.registry) {
    if (!RemoveValueIfUnchanged(value, outcome)) outcome.complete = false;
  }
  for (const ManifestValue& value : manifest.logon) {
    if (!RemoveValueIfUnchanged(value, outcome)) outcome.complete = false;
  }
  for (const std::string& launcher : manifest.launchers) {
    // DeleteShortcut fails only when a launcher folder is unknown, not when a file was already
    // gone.
    if (DeleteShortcut(launcher)) {
      ++outcome.launchersRemoved;
    } else {
      outcome.left.push_back(launcher + ": cannot be removed");
      outcome.complete = false;
    }
  }
  if (outcome.launchersRemoved > 0) RefreshDesktop();
  if (removePackage && !manifest.package.empty()) {
    // A package already gone (ENOENT) is not an error, but packageRemoved stays false.
    if (::unlink(manifest.package.c_str()) == 0) {
      outcome.packageRemoved = true;
    } else if (errno != ENOENT) {
      outcome.left.push_back(manifest.package + ": " + std::strerror(errno));
      outcome.complete = false;
    }
  }
  if (outcome.complete) {
    // A manifest that is already gone still counts as complete.
    if (::unlink(manifestPath.c_str()) != 0 && errno != ENOENT) outcome.complete = false;
    ForgetInstalledGame(manifest.gameId);
  } else {
    // The manifest stays so that a second attempt knows what is left.
    outcome.left.push_back(manifestPath + ": kept for another attempt");
  }
  AppLog("Uninstall game[%d]. files[%zu], folders[%zu], values[%zu], launchers[%zu], package[%d], complete[%d].",
         manifest.gameId, outcome.filesRemoved, outcome.foldersRemoved, outcome.valuesRemoved,
         outcome.launchersRemoved, outcome.packageRemoved ? 1 : 0, outcome.complete ? 1 : 0);
  return outcome;
}
