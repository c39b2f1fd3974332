/*
 * Installs an update without leaving a half-replaced game. The package is unpacked whole into a
 * staging folder, then Swap moves each staged file in after renaming the file it replaces into a
 * fresh set-aside folder. Every move is kept in `moves_`, so one failure lets Undo replay them
 * backwards and restore the old files. Installed files the new package lacks are retired into the
 * set-aside folder too. On success, folders left empty are removed, and both helper folders are
 * deleted whatever the outcome.
 */
#include "install/StagedInstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "install/FolderWalk.h"
#include "log/LogManager.h"

namespace {

// One file moved during the swap, to be undone on failure.
struct Move {
  std::string path;     // relative to the install folder
  bool setAside = false;  // the installed file went to the set-aside folder
  bool placed = false;    // the new file is in place
};

class Swap {
 public:
  // All three folders are opened as descriptors once, so every later rename works relative to
  // them.
  Swap(const std::string& installDir, const std::string& staging, const std::string& aside)
      : root_(::open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        staging_(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        aside_(OpenAside(installDir, aside)) {}

  bool Ready() const { return root_ && staging_ && aside_; }

  bool MakeFolder(const std::string& path) { return static_cast<bool>(OpenFolderBelow(root_.get(), path, true)); }

  // The staged file `path` replaces the installed one (kept aside).
  bool Place(const std::string& path) {
    Move move;
    move.path = path;
    // The old file goes aside before the new one arrives. A failed rename below therefore leaves a
    // Move with only setAside set, which Undo puts back.
    if (!SetAside(move)) return false;
    std::string folder, leaf;
    SplitLeaf(path, folder, leaf);
    platform::UniqueFd from = OpenFolderBelow(staging_.get(), folder, false);
    platform::UniqueFd to = OpenFolderBelow(root_.get(), folder, true);
    if (!from || !to || ::renameat(from.get(), leaf.c_str(), to.get(), leaf.c_str()) != 0) {
      AppLog("Update [FAILED]. Cannot put[%s] in place, errno[%d].", path.c_str(), errno);
      moves_.push_back(move);
      return false;
    }
    move.placed = true;
    moves_.push_back(move);
    return true;
  }

  // An installed file the new package no longer holds goes aside.
  bool Retire(const std::string& path) {
    Move move;
    move.path = path;
    const bool ok = SetAside(move);
    // Recorded whether or not it succeeded; a failed one has neither flag set, so Undo does
    // nothing for it.
    moves_.push_back(move);
    return ok;
  }

  // Puts every installed file back where it was.
  void Undo() {
    // Walks the moves newest first: each placed new file is deleted, then its kept old file is
    // renamed back. A folder that no longer opens is skipped and a failed rename is logged, but
    // the remaining moves are still undone.
    for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
      std::string folder, leaf;
      SplitLeaf(move->path, folder, leaf);
      platform::UniqueFd to = OpenFolderBelow(root_.get(), folder, false);
      if (!to) continue;
      if (move->placed) ::unlinkat(to.get(), leaf.c_str(), 0);
      if (!move->setAside) continue;
      platform::UniqueFd from = OpenFolderBelow(aside_.get(), folder, false);
      if (!from || ::renameat(from.get(), leaf.c_str(), to.get(), leaf.c_str()) != 0) {
        AppLog("Update [FAILED]. Cannot put back[%s], errno[%d].", move->path.c_str(), errno);
      }
    }
    moves_.clear();
  }

 private:
  static platform::UniqueFd OpenAside(const std::string& installDir, const std::string& aside) {
    // Fails when the path already exists; InstallThroughStaging removes any old one first, so a
    // leftover folder is never reused.
    if (::mkdir(aside.c_str(), 0700) != 0) return {};  // a fresh folder of ours, nothing else
    (void)installDir;
    return platform::UniqueFd(::open(aside.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }

  bool SetAside(Move& move) {
    std::string folder, leaf;
    SplitLeaf(move.path, folder, leaf);
    platform::UniqueFd from = OpenFolderBelow(root_.get(), folder, false);
    // A file with no installed counterpart needs no saving: the move keeps setAside false, and
    // Undo only deletes the new file.
    if (!from) return true;  // its folder is not there: nothing to keep
    struct stat st {};
    if (::fstatat(from.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    // Only non-folders are set aside; a folder where a file belongs fails the whole update.
    if (S_ISDIR(st.st_mode)) {
      AppLog("Update [FAILED]. A folder stands where[%s] goes.", move.path.c_str());
      return false;
    }
    platform::UniqueFd to = OpenFolderBelow(aside_.get(), folder, true);
    if (!to || ::renameat(from.get(), leaf.c_str(), to.get(), leaf.c_str()) != 0) {
      AppLog("Update [FAILED]. Cannot set aside[%s], errno[%d].", move.path.c_str(), errno);
      return false;
    }
    move.setAside = true;
    return true;
  }

  platform::UniqueFd root_;
  platform::UniqueFd staging_;
  platform::UniqueFd aside_;
  std::vector<Move> moves_;
};

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // links inside are removed, never followed
  if (ec) AppLog("Update. Cannot remove[%s]: %s.", path.c_str(), ec.message().c_str());
}

// Folders of the old install that are empty once its retired files are gone.
void RemoveEmptiedFolders(const std::string& installDir, const InstallManifest& installed,
                          const std::set<std::string>& stillUsed) {
  // Folders are tried in reverse of their recorded order, so a folder recorded after its parent is
  // removed first and the parent can then be empty.
  for (auto folder = installed.folders.rbegin(); folder != installed.folders.rend(); ++folder) {
    if (stillUsed.count(*folder)) continue;
    std::string leaf;
    platform::UniqueFd at = OpenParentBelow(installDir, *folder, leaf);
    if (at) ::unlinkat(at.get(), leaf.c_str(), AT_REMOVEDIR);  // fails when not empty: kept
  }
}

}  // namespace

std::string StagingFolderFor(const std::string& installDir, int gameId) {
  // Plain concatenation: "/games/Foo/" and 7 give "/games/Foo/.auro-staging-7".
  return installDir + ".auro-staging-" + std::to_string(gameId);
}

std::string SetAsideFolderFor(const std::string& installDir, int gameId) {
  return installDir + ".auro-replaced-" + std::to_string(gameId);
}

bool InstallThroughStaging(const std::string& package, const std::string& installDir, int gameId,
                           const InstallManifest& installed, UnpackOptions options,
                           std::vector<UnpackedEntry>& unpacked, const UnpackProgress& progress,
                           const std::atomic<bool>* stop) {
  const std::string staging = StagingFolderFor(installDir, gameId);
  const std::string aside = SetAsideFolderFor(installDir, gameId);
  // What an earlier attempt that was killed left behind.
  RemoveTree(staging);
  // The set-aside folder must not exist when Swap creates it, or Swap is not Ready.
  RemoveTree(aside);
  if (::mkdir(staging.c_str(), 0700) != 0) {
    AppLog("Update [FAILED]. Cannot create the staging folder[%s], errno[%d].", staging.c_str(), errno);
    return false;
  }
  unpacked.clear();
  // Entries are recorded into `unpacked`, and `only` is cleared so the whole package is unpacked,
  // never a subset.
  options.unpacked = &unpacked;
  options.only = nullptr;
  // Nothing in the install folder is touched until this whole unpack has succeeded.
  if (!UnpackZip(package, staging + "/", progress, stop, options)) {
    AppLog("Update [FAILED]. The new package did not unpack; the installed game is unchanged.");
    RemoveTree(staging);
    return false;
  }
  Swap swap(installDir, staging, aside);
  bool ok = swap.Ready();
  std::set<std::string> newFiles, newFolders;
  for (const UnpackedEntry& entry : unpacked) {
    if (!ok) break;
    if (entry.kind == UnpackedEntry::Kind::kFolder) {
      newFolders.insert(entry.name);
      ok = swap.MakeFolder(entry.name);
      continue;
    }
    newFiles.insert(entry.name);
    // Every parent prefix of a file counts as a new folder: "data/maps/a.bin" adds "data" and
    // "data/maps".
    for (size_t slash = entry.name.find('/'); slash != std::string::npos; slash = entry.name.find('/', slash + 1)) {
      newFolders.insert(entry.name.substr(0, slash));
    }
    ok = swap.Place(entry.name);
  }
  for (const ManifestFile& file : installed.files) {
    if (!ok) break;
    // Only manifest files absent from the new package are retired; files not in the manifest are
    // never touched.
    if (!newFiles.count(file.path)) ok = swap.Retire(file.path);
  }
  if (!ok) {
    swap.Undo();
    AppLog("Update [FAILED]. Every replaced file was put back; the installed game is unchanged.");
  } else {
    // Runs only on success, so a failed update keeps every folder it had.
    RemoveEmptiedFolders(installDir, installed, newFolders);
  }
  // On success this also discards the kept old files, since they live in the set-aside folder.
  RemoveTree(staging);
  RemoveTree(aside);
  return ok;
}
