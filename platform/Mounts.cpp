/*
 * Lists the mounted file systems from /proc/self/mounts and picks out the writable local disks
 * that stay attached. ParseMounts decodes the text. IsFixedLocalMount then filters each entry by
 * file-system type, the ro option and a real mount-point folder, and for /dev devices by the
 * removable flag in sysfs.
 */
#include "platform/Mounts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace platform {
namespace {

std::string DecodeOctal(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The kernel writes space, tab, newline and backslash in a field as a backslash and three
    // octal digits; a first digit of 0 to 3 keeps the value within one byte, so \040 becomes a
    // space.
    if (field[i] == '\\' && i + 3 < field.size() &&
        field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
        field[i + 3] >= '0' && field[i + 3] <= '7') {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

bool HasOption(const std::string& options, const std::string& name) {
  std::stringstream ss(options);
  std::string opt;
  while (std::getline(ss, opt, ',')) {
    // Whole options are compared, so "ro" matches neither "rw" nor "errors=remount-ro".
    if (opt == name) return true;
  }
  return false;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// True when the block device behind `device` says it is removable.
bool IsRemovableDevice(const std::string& device) {
  struct stat st{};
  if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  const std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                          std::to_string(minor(st.st_rdev));
  struct stat part{};
  // A partition has no removable file of its own, so the flag is read from its parent disk one
  // level up.
  const bool isPartition = ::stat((sys + "/partition").c_str(), &part) == 0;
  const std::string flag = ReadSmallFile(sys + (isPartition ? "/../removable" : "/removable"));
  return flag == "1";
}

}  // namespace

std::vector<MountEntry> ParseMounts(const std::string& text) {
  std::vector<MountEntry> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    MountEntry m;
    // Lines with fewer than four fields are skipped; any fields after the fourth are ignored.
    if (!(fields >> m.device >> m.mountPoint >> m.fsType >> m.options)) continue;
    m.device = DecodeOctal(m.device);
    m.mountPoint = DecodeOctal(m.mountPoint);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<MountEntry> ReadMounts() {
  std::ifstream in("/proc/self/mounts");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseMounts(text);
}

bool IsFixedLocalMount(const MountEntry& mount) {
  static const std::set<std::string> kDiskTypes = {
      "ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "reiserfs", "zfs", "bcachefs",
      "nilfs2", "ntfs", "ntfs3", "fuseblk", "vfat", "exfat", "hfsplus", "overlay"};
  if (!kDiskTypes.count(mount.fsType)) return false;
  if (HasOption(mount.options, "ro")) return false;
  struct stat st{};
  if (::stat(mount.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Devices not under /dev/, such as overlay, are kept without the removable check.
  if (mount.device.rfind("/dev/", 0) == 0 && IsRemovableDevice(mount.device)) return false;
  return true;
}

}  // namespace platform
