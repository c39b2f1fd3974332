// Power-cut exploration of a real download, resume and finish (auro-get), of
// an installation (the unpacker) and of the two SQLite stores: each program
// runs once under the file-system recorder, then every crash state of its
// record is materialised and checked, and recovered where the program can.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/crash/CrashStates.h"

namespace crashtest {

// Where the programs are (given by the build).
struct Programs {
  std::string recorder;  // the LD_PRELOAD library
  std::string auroGet;
  std::string driver;    // crash-driver
};

struct Report {
  size_t ops = 0;        // recorded calls
  size_t syncs = 0;      // sync points among them
  size_t states = 0;     // distinct crash states checked
  uint64_t refetched = 0;  // bytes fetched again in all resumes
  uint64_t allowed = 0;    // bytes not yet synced in those states (the bound)
  std::vector<std::string> faults;  // one line per broken promise
};

struct DownloadPlan {
  size_t size = 3 * 1024 * 1024 + 12345;
  uint64_t rate = 384 * 1024;  // per connection, while recording
  // false: only the crash points before the finish begins (the first cut of
  // the index or rename); the stopping, resuming and writing of blocks.
  bool finish = true;
  // true: only the crash points of the finish (from the last sync of the
  // data before the rename on).
  bool onlyFinish = false;
  CrashOptions options;
};
// A download stopped half-way (SIGTERM), resumed and finished.
Report ExploreDownload(const Programs& programs, const DownloadPlan& plan);

struct InstallPlan {
  int files = 4;
  size_t fileSize = 64 * 1024;
  CrashOptions options;
};
// A zip package unpacked into an empty folder.
Report ExploreInstall(const Programs& programs, const InstallPlan& plan);

struct StorePlan {
  int commits = 2;
  CrashOptions options;
};
// Download.db and the registry store, `commits` updates each.
Report ExploreStores(const Programs& programs, const StorePlan& plan);

std::string Describe(const Report& report);

}  // namespace crashtest
