// Checking an installed game against its manifest, and restoring the files
// that differ from the package in the download folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/InstallManifest.h"

struct FileFault {
  enum class Kind {
    kMissing,    // not there, or not a file (a link: not a link)
    kTruncated,  // shorter than recorded
    kSize,       // longer than recorded
    kContent,    // right size, other bytes (CRC-32 differs)
    kUnreadable, // there, but cannot be read
  };
  std::string path;  // relative, as the manifest has it
  Kind kind = Kind::kMissing;
  uint64_t expectedSize = 0;
  uint64_t foundSize = 0;
};

// "missing", "truncated", "too long", "damaged", "unreadable".
const char* FileFaultText(FileFault::Kind kind);

// Every recorded file checked: present (without following a symbolic link
// in its place), its size, and its CRC-32 over the whole content. Files the
// manifest does not list are not looked at. In manifest order.
std::vector<FileFault> VerifyInstalledFiles(const InstallManifest& manifest);

enum class RepairResult {
  kRepaired,          // every faulty file was restored and checks out now
  kNoPackage,         // the package is not in the download folder
  kPackageDiffers,    // the package is not the one installed (SHA-256)
  kUnpackFailed,      // the package could not be unpacked (see the log)
  kStillFaulty,       // restored, yet some files still differ
};

// Restores exactly the files of `faults` from the manifest's package (which
// must be the installed one: its SHA-256 is checked when recorded), then
// checks them again. Other files are not touched.
RepairResult RepairInstalledFiles(const InstallManifest& manifest, const std::vector<FileFault>& faults);
