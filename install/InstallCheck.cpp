/*
 * Compares every file listed in an install manifest with its recorded size and CRC-32, and
 * restores faulty files from the package. CheckFile opens the file's parent folder through
 * OpenParentBelow and then works relative to that descriptor without following links, so a
 * symbolic link in a file's place is inspected as a link and not followed. RepairInstalledFiles
 * expects the fault list from VerifyInstalledFiles. It unpacks only those paths, then checks them
 * again.
 */
#include "install/InstallCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include <zlib.h>

#include "install/FolderWalk.h"
#include "install/PackageHash.h"
#include "log/LogManager.h"
#include "platform/UniqueFd.h"

namespace {

// The size and CRC-32 found; false when the file cannot be read.
bool MeasureFile(int folder, const std::string& leaf, uint64_t& size, uint32_t& crc) {
  // O_NOFOLLOW makes the open fail if the leaf has been swapped for a link after the earlier type
  // check; that case is reported as unreadable.
  platform::UniqueFd file(::openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return false;
  std::vector<unsigned char> chunk(1 << 16);
  // crc32 with a null buffer yields zlib's starting value; each chunk is then folded in with
  // crc32_z.
  uLong sum = crc32(0L, Z_NULL, 0);
  size = 0;
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk.data(), chunk.size());
    // A read interrupted by a signal is retried, not reported as unreadable.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    sum = crc32_z(sum, chunk.data(), static_cast<size_t>(n));
    size += static_cast<uint64_t>(n);
  }
  crc = static_cast<uint32_t>(sum);
  return true;
}

bool MeasureLink(int folder, const std::string& leaf, uint64_t& size, uint32_t& crc) {
  char target[4096];
  // readlinkat does not add a terminating null, so exactly n bytes of the link target are
  // measured: the size is the target's length, and the CRC is taken over its text.
  const ssize_t n = ::readlinkat(folder, leaf.c_str(), target, sizeof target);
  if (n < 0) return false;
  size = static_cast<uint64_t>(n);
  crc = static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(target),
                                      static_cast<size_t>(n)));
  return true;
}

bool CheckFile(const std::string& installDir, const ManifestFile& file, FileFault& fault) {
  // Reset, so nothing carries over from an earlier check; path and expected size are filled in for
  // every outcome.
  fault = FileFault{};
  fault.path = file.path;
  fault.expectedSize = file.size;
  std::string leaf;
  platform::UniqueFd folder = OpenParentBelow(installDir, file.path, leaf);
  struct stat st {};
  if (!folder || ::fstatat(folder.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      (file.link ? !S_ISLNK(st.st_mode) : !S_ISREG(st.st_mode))) {
    fault.kind = FileFault::Kind::kMissing;
    return false;
  }
  uint64_t size = 0;
  uint32_t crc = 0;
  if (!(file.link ? MeasureLink(folder.get(), leaf, size, crc) : MeasureFile(folder.get(), leaf, size, crc))) {
    fault.kind = FileFault::Kind::kUnreadable;
    return false;
  }
  fault.foundSize = size;
  // Size is checked before content. With a recorded size of 100, 80 bytes is truncated, 120 is too
  // long, and 100 bytes with another CRC is damaged.
  if (size < file.size) {
    fault.kind = FileFault::Kind::kTruncated;
    return false;
  }
  if (size > file.size) {
    fault.kind = FileFault::Kind::kSize;
    return false;
  }
  if (crc != file.crc) {
    fault.kind = FileFault::Kind::kContent;
    return false;
  }
  return true;
}

}  // namespace

const char* FileFaultText(FileFault::Kind kind) {
  switch (kind) {
    case FileFault::Kind::kMissing: return "missing";
    case FileFault::Kind::kTruncated: return "truncated";
    case FileFault::Kind::kSize: return "too long";
    case FileFault::Kind::kContent: return "damaged";
    case FileFault::Kind::kUnreadable: return "unreadable";
  }
  // Reached only for a value outside the listed kinds.
  return "?";
}

std::vector<FileFault> VerifyInstalledFiles(const InstallManifest& manifest) {
  std::vector<FileFault> faults;
  for (const ManifestFile& file : manifest.files) {
    FileFault fault;
    if (!CheckFile(manifest.installDir, file, fault)) faults.push_back(fault);
  }
  return faults;
}

RepairResult RepairInstalledFiles(const InstallManifest& manifest, const std::vector<FileFault>& faults) {
  // With no faults the package is not needed, and nothing is touched.
  if (faults.empty()) return RepairResult::kRepaired;
  struct stat st {};
  if (manifest.package.empty() || ::stat(manifest.package.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    AppLog("Repair [FAILED]. No package[%s].", manifest.package.c_str());
    return RepairResult::kNoPackage;
  }
  // An empty recorded hash skips this comparison, and any package of that name is used.
  if (!manifest.packageSha256.empty() &&
      VerifyPackage(manifest.package, manifest.packageSha256) != PackageCheck::kMatch) {
    AppLog("Repair [FAILED]. Package[%s] is not the installed one.", manifest.package.c_str());
    return RepairResult::kPackageDiffers;
  }
  std::set<std::string> only;
  // Repeated paths collapse into one entry; the set limits unpacking to these paths.
  for (const FileFault& fault : faults) only.insert(fault.path);
  UnpackOptions options;
  options.rootFolder = manifest.rootFolder;
  options.only = &only;
  std::vector<UnpackedEntry> restored;
  options.unpacked = &restored;
  if (!UnpackZip(manifest.package, manifest.installDir, nullptr, nullptr, options)) {
    AppLog("Repair [FAILED]. Unpacking[%s].", manifest.package.c_str());
    return RepairResult::kUnpackFailed;
  }
  AppLog("Repair. Restored %zu file(s) from[%s].", restored.size(), manifest.package.c_str());
  // Only restored paths are checked again, in manifest order; the first one that still differs
  // decides the result.
  for (const ManifestFile& file : manifest.files) {
    FileFault fault;
    if (only.count(file.path) && !CheckFile(manifest.installDir, file, fault)) return RepairResult::kStillFaulty;
  }
  return RepairResult::kRepaired;
}
