// Crash states from a record of file-system calls (FsRecorder.c): what a
// folder may hold after a power cut at any sync point, as far as POSIX
// promises.
//
// The model: a file's bytes become durable only through fsync/fdatasync of
// that file; a name (creation, rename, unlink, mkdir) only through a sync of
// its folder. At every crash point (just before each sync, and at the end)
// the durable part is kept, and of what is not yet durable the states are:
// everything lost, everything kept, each single pending write kept alone
// (optionally torn: only its first page), and the pending name changes kept
// in order up to each one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace crashtest {

struct FsOp {
  char kind = 0;  // O D W T S R U M X Y (see FsRecorder.c)
  int pid = 0;
  int fd = -1;
  std::string path, path2;
  uint64_t offset = 0, length = 0;
  bool created = false, truncated = false;
  std::string data;
};

// Reads a record; false when it cannot be read or is malformed.
bool ReadFsRecord(const std::string& file, std::vector<FsOp>& ops);

// One crash state: the folder's files (relative name -> bytes) and folders.
struct CrashState {
  size_t point = 0;             // index of the op before which the power went
  std::string label;            // which pending changes were kept
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
  // The durable bytes of every file the record touched, by its name at the
  // crash point (not by its durable name): what was synced, whatever became
  // of the names.
  std::map<std::string, std::string> synced;
};

struct CrashOptions {
  bool torn = false;        // also each pending write torn after its first page
  bool pairs = false;       // also every pair of pending writes kept
  size_t maxPoints = 0;     // 0 = every crash point; else an even sample of them
  size_t lastPoint = SIZE_MAX;  // crash points only before this op (and at it)
  size_t firstPoint = 0;        // crash points only at this op and after it
};

// Calls `visit` for every distinct crash state of the record (states that
// materialise to the same folder are visited once); the number visited.
size_t ForEachCrashState(const std::vector<FsOp>& ops, const CrashOptions& options,
                         const std::function<void(const CrashState&)>& visit);

// Writes the state below `folder` (which must exist and be empty).
bool Materialise(const CrashState& state, const std::string& folder);

}  // namespace crashtest
