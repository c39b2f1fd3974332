#include <sys/statvfs.h>

#include "install/ShellHelpers.h"
#include "platform/MachinePaths.h"
#include "platform/Mounts.h"

uint64_t GetFreeSpace(const std::string& folder) {
  if (folder.empty()) return 0;
  struct statvfs st{};
  if (::statvfs(folder.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

std::string GetLargestFixedDrive() {
  const std::string root = platform::MachineRoot();
  if (!root.empty()) {
    // Under a machine root the root itself is the one fixed drive.
    std::string drive = root;
    platform::AppendBackslash(drive);
    return GetFreeSpace(drive) > 0 ? drive : std::string();
  }
  std::string best;
  uint64_t bestFree = 0;
  for (const platform::MountEntry& m : platform::ReadMounts()) {
    if (!platform::IsFixedLocalMount(m)) continue;
    const uint64_t free = GetFreeSpace(m.mountPoint);
    if (free > bestFree) {  // ties keep the earlier one; no space is never chosen
      bestFree = free;
      best = m.mountPoint;
    }
  }
  platform::AppendBackslash(best);
  return best;
}
