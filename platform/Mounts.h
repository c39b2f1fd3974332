// The mounted file systems of the machine, as /proc/self/mounts lists them.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct MountEntry {
  std::string device;
  std::string mountPoint;
  std::string fsType;
  std::string options;
};

// Parses the mounts table (octal escapes such as "\040" decoded).
std::vector<MountEntry> ParseMounts(const std::string& text);

// The current mounts, in the order the system lists them.
std::vector<MountEntry> ReadMounts();

// A local disk file system that is not removable, not read-only and not a
// pseudo or network file system; the mount point must be a folder.
bool IsFixedLocalMount(const MountEntry& mount);

}  // namespace platform
