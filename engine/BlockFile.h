// The task's block file "<target>.p2p": the data at its place, the block
// index after it. The file is opened without following links and held with
// an exclusive advisory lock for as long as the task uses it, so that a second
// task on the same target (in this process or another) is refused instead of
// writing into it. At the end the file is renamed to the target first (the
// index stays valid until the rename has succeeded), then the index is cut
// off. Used on the action thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/FileIndex.h"
#include "platform/UniqueFd.h"

namespace engine {

class CBlockFile {
 public:
  enum class Claim { kOk, kBusy, kLink, kFailed };

  explicit CBlockFile(std::string target);
  ~CBlockFile() = default;
  CBlockFile(const CBlockFile&) = delete;
  CBlockFile& operator=(const CBlockFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }
  bool isOpen() const { return fd_.valid(); }
  // The file did not exist before `claim` (nothing of an earlier run in it).
  bool createdHere() const { return createdHere_; }
  // Bytes in the file when it was claimed.
  uint64_t sizeAtClaim() const { return sizeAtClaim_; }

  // Opens (creating when missing) and locks the file. kBusy: another task
  // holds it; kLink: the name is a symbolic link. Nothing is removed on failure.
  Claim claim();

  // Takes over the index of an earlier run for a file of `size` bytes: 0, or
  // -2 (file too short), -5 (no valid index for this size).
  int resume(uint64_t size, FileIndexInfo& index);
  // Starts the file anew: empties it, writes the fresh `index` after `size`
  // bytes. 0, or -1 / -4 when that fails.
  int create(uint64_t size, const FileIndexInfo& index);

  // Cuts the file to nothing (no index); false on failure.
  bool empty();
  // Writes `length` bytes at `offset`.
  bool writeAt(const uint8_t* data, size_t length, uint64_t offset);
  // Starts writing back what has been written (does not wait).
  void startWriteBack();
  bool syncData();
  bool writeIndex(const FileIndexInfo& index, uint64_t size);

  // The complete file of `size` bytes (index after it) becomes the target:
  // data synced, renamed, the directory synced, the index cut off. 0, or -3
  // (sync), -4 (rename; the block file stays as it was).
  int save(uint64_t size);
  // CompleteInterruptedSave for this target, called with the block file
  // claimed and new (so no task is saving it now).
  uint64_t completeInterruptedSave();
  // A whole body received at once becomes the target the same way. 0, or
  // -1 (write), -4 (rename).
  int saveWhole(const uint8_t* data, size_t length);

  // The origin's validator of the file kept in a small record beside the
  // block file (the index has no room for it): empty when none was kept.
  std::string readValidator() const;
  void writeValidator(const std::string& validator);

  // Writes what is pending and lets the file go (lock released).
  void close();
  // Lets the file go and removes it (only ever the file this task holds).
  void discard();

 private:
  int renameToTarget();

  std::string target_;
  std::string path_;
  std::string validatorPath_;
  platform::UniqueFd fd_;
  bool createdHere_ = false;
  uint64_t sizeAtClaim_ = 0;
};

// A save cut short between the rename and the cut of the index (a power cut)
// leaves `target` with the index still after its data. When the target is
// such a file, with every block done, and no block file claims it, the cut
// is made (and synced) now. The file's size, or 0 when the target is no such
// file (it is then left as it is).
uint64_t CompleteInterruptedSave(const std::string& target);

// Checks before the first byte is fetched that `target` can be given its
// name: its folder exists (it is created) and the name is neither a folder
// nor a symbolic link. 0, or the errno-like reason.
int CheckTargetUsable(const std::string& target);

}  // namespace engine
