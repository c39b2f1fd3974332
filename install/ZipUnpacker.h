// Unpacking a zip package into the install folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Percent of `done` out of `total` bytes, rounded down, within 0..100; 100
// when there is nothing to unpack. 64-bit all the way, so that packages above
// 4 GiB show the right percent.
int InstallPercent(uint64_t done, uint64_t total);

// Called after every chunk written, with the percent of all entries' bytes.
using UnpackProgress = std::function<void(int percent)>;

// One thing the unpacking put in place. `name` is relative to the install
// folder, "/" separated; `size` and `crc` are the archive directory's values
// (for a link: of its target text); folders have neither.
struct UnpackedEntry {
  enum class Kind { kFolder, kFile, kLink };
  Kind kind = Kind::kFile;
  std::string name;
  uint64_t size = 0;
  uint32_t crc = 0;
};

// What a package declares about itself.
struct UnpackOptions {
  // The package's root folder (the game list's ZipRootPath). When not empty,
  // only entries inside it are unpacked; any other entry is refused (logged)
  // and left out.
  std::string rootFolder;
  // Code page of entry names stored without the archive's UTF-8 flag; empty
  // for the build's setting (GBK for the Chinese editions).
  std::string codePage;
  // When not null, only the entries whose cleaned names are in it are
  // unpacked (a repair restores just the damaged files); the free-space
  // check and the percent count only them.
  const std::set<std::string>* only = nullptr;
  // When not null, receives every folder, file and link the unpacking put in
  // place, in archive order (what the install manifest records).
  std::vector<UnpackedEntry>* unpacked = nullptr;
};

// Unpacks every entry of the zip archive `package` (Zip64 included) below the
// existing folder `installDir`.
//  - Entry names are decoded to UTF-8 (DecodeEntryName) and cleaned
//    (CleanEntryName); nothing is written outside the install folder, nor
//    outside the package's root folder when one is given. A name that is
//    neither UTF-8 nor valid in the code page fails the unpacking.
//  - Before anything is written, the unpacked size from the archive's
//    directory (less the files it replaces) is checked against the free
//    space of the install folder's volume.
//  - Temporary files that an interrupted unpacking left in the package's
//    folders are removed first.
//  - Folders are created as needed, whether or not the archive lists them,
//    and in any order.
//  - Nothing under the install folder that is a symbolic link is followed
//    while writing; a symbolic-link entry is created only when it points to
//    something inside the install folder, otherwise it is skipped (logged).
//  - Each file is written under a temporary name and renamed into place only
//    once complete and checked (CRC); it gets 0644 plus the executable bits
//    of the archive's Unix mode (never setuid, setgid, sticky or
//    world-writable), less the process's umask.
// Returns true only when every entry was unpacked; an archive that cannot be
// opened, an entry that cannot be read or a file that cannot be written ends
// the unpacking with false and one "[FAILED]" log line. `stop` (optional)
// ends it early with false and no further progress.
bool UnpackZip(const std::string& package, const std::string& installDir,
               const UnpackProgress& progress, const std::atomic<bool>* stop = nullptr,
               const UnpackOptions& options = UnpackOptions());

// The prefix of the temporary names the unpacker writes under.
inline constexpr const char* kUnpackTempPrefix = ".auro-unpack-";
