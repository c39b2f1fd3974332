#include "engine/BlockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/WriteLog.h"
#include "platform/MachinePaths.h"

namespace engine {
namespace {

bool WriteAll(int fd, const uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    ssize_t n = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes a rename in `folder` durable.
void SyncFolder(const std::string& folder) {
  platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

int OpenNoFollow(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// The file at `path` is data followed by a valid index for its size with
// every block done: the index is cut off and the cut synced. Its size, or 0.
uint64_t CutIndexLeftAfterSave(const std::string& path);

}  // namespace

CBlockFile::CBlockFile(std::string target)
    : target_(std::move(target)), path_(target_ + ".p2p"), validatorPath_(path_ + ".validator") {}

std::string CBlockFile::readValidator() const {
  platform::UniqueFd fd(::open(validatorPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return "";
  char buffer[512];
  ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

void CBlockFile::writeValidator(const std::string& validator) {
  ::unlink(validatorPath_.c_str());
  if (validator.empty() || validator.size() > 512) return;
  platform::UniqueFd fd(::open(validatorPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd) WriteAll(fd.get(), reinterpret_cast<const uint8_t*>(validator.data()), validator.size(), 0);
}

CBlockFile::Claim CBlockFile::claim() {
  close();
  // A few rounds: the file may be renamed or removed by its former holder
  // between our open and our lock.
  for (int round = 0; round < 3; ++round) {
    createdHere_ = true;
    platform::UniqueFd fd(OpenNoFollow(path_, O_CREAT | O_EXCL));
    if (!fd && errno == EEXIST) {
      createdHere_ = false;
      fd.reset(OpenNoFollow(path_, 0));
      if (!fd && errno == EACCES) {
        // A read-only file of an earlier run: made writable, never through a link.
        ::fchmodat(AT_FDCWD, path_.c_str(), 0644, AT_SYMLINK_NOFOLLOW);
        fd.reset(OpenNoFollow(path_, 0));
      }
    }
    if (!fd) return errno == ELOOP ? Claim::kLink : Claim::kFailed;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Claim::kBusy : Claim::kFailed;
    struct stat held{}, named{};
    if (::fstat(fd.get(), &held) != 0) return Claim::kFailed;
    if (!S_ISREG(held.st_mode)) return Claim::kFailed;
    if (::lstat(path_.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) continue;
    sizeAtClaim_ = static_cast<uint64_t>(held.st_size);
    // Without this the synced blocks could be lost with the file's name.
    if (createdHere_) SyncFolder(FolderOf(path_));
    fd_ = std::move(fd);
    return Claim::kOk;
  }
  return Claim::kFailed;
}

int CBlockFile::resume(uint64_t size, FileIndexInfo& index) {
  struct stat info{};
  if (!fd_ || ::fstat(fd_.get(), &info) != 0) return -1;
  if (static_cast<uint64_t>(info.st_size) < size) return -2;
  std::vector<uint8_t> buffer(131072);
  size_t got = 0;
  while (got + 1024 <= buffer.size()) {
    ssize_t n = ::pread(fd_.get(), buffer.data() + got, 1024, static_cast<off_t>(size + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  int64_t stored = index.load(buffer.data(), got);
  if (stored >= 0) ELOG("initFileIndexInfo FileSize=%lld", static_cast<long long>(stored));
  if (stored < 0 || static_cast<uint64_t>(stored) != size) return -5;
  return 0;
}

int CBlockFile::create(uint64_t size, const FileIndexInfo& index) {
  if (!fd_ || ::ftruncate(fd_.get(), 0) != 0) return -1;
  if (!WriteAll(fd_.get(), index.bytes(), FileIndexInfo::kSize, size)) return -4;
  return 0;
}

bool CBlockFile::empty() { return fd_ && ::ftruncate(fd_.get(), 0) == 0; }

bool CBlockFile::writeAt(const uint8_t* data, size_t length, uint64_t offset) {
  return fd_ && data && WriteAll(fd_.get(), data, length, offset);
}

void CBlockFile::startWriteBack() {
  if (fd_) ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool CBlockFile::syncData() { return fd_ && ::fdatasync(fd_.get()) == 0; }

bool CBlockFile::writeIndex(const FileIndexInfo& index, uint64_t size) {
  return fd_ && WriteAll(fd_.get(), index.bytes(), FileIndexInfo::kSize, size);
}

int CBlockFile::renameToTarget() {
  if (::rename(path_.c_str(), target_.c_str()) != 0) return -4;
  SyncFolder(FolderOf(target_));
  return 0;
}

int CBlockFile::save(uint64_t size) {
  if (!fd_) return -2;
  if (::fdatasync(fd_.get()) != 0) return -3;
  int result = renameToTarget();
  if (result != 0) return result;
  ::unlink(validatorPath_.c_str());
  // Renamed: from here on the file is the target; the index goes.
  if (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0 || ::fdatasync(fd_.get()) != 0) result = -3;
  fd_.close();
  return result;
}

uint64_t CBlockFile::completeInterruptedSave() { return fd_ ? CutIndexLeftAfterSave(target_) : 0; }

uint64_t CompleteInterruptedSave(const std::string& target) {
  struct stat info{};
  // A block file beside the target is a download still to finish (or being
  // finished): its task decides.
  if (::lstat((target + ".p2p").c_str(), &info) == 0) return 0;
  return CutIndexLeftAfterSave(target);
}

namespace {

uint64_t CutIndexLeftAfterSave(const std::string& path) {
  platform::UniqueFd target(OpenNoFollow(path, 0));
  struct stat info{};
  if (!target || ::fstat(target.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) <= FileIndexInfo::kSize)
    return 0;
  const uint64_t size = static_cast<uint64_t>(info.st_size) - FileIndexInfo::kSize;
  std::vector<uint8_t> buffer(FileIndexInfo::kSize);
  if (::pread(target.get(), buffer.data(), buffer.size(), static_cast<off_t>(size)) !=
      static_cast<ssize_t>(buffer.size()))
    return 0;
  FileIndexInfo index;
  if (index.load(buffer.data(), buffer.size()) != static_cast<int64_t>(size) || !index.allDone()) return 0;
  // The data was synced before the rename; only the cut is left to do.
  if (::ftruncate(target.get(), static_cast<off_t>(size)) != 0 || ::fdatasync(target.get()) != 0) return 0;
  return size;
}

}  // namespace

int CBlockFile::saveWhole(const uint8_t* data, size_t length) {
  if (!fd_) return -2;
  if (::ftruncate(fd_.get(), 0) != 0 || (length > 0 && !WriteAll(fd_.get(), data, length, 0)) ||
      ::fdatasync(fd_.get()) != 0)
    return -1;
  int result = renameToTarget();
  if (result == 0) {
    ::unlink(validatorPath_.c_str());
    fd_.close();
  }
  return result;
}

void CBlockFile::close() { fd_.close(); }

void CBlockFile::discard() {
  if (!fd_) return;
  // Removed while still locked, so that it is never someone else's file.
  ::unlink(path_.c_str());
  ::unlink(validatorPath_.c_str());
  fd_.close();
}

int CheckTargetUsable(const std::string& target) {
  std::string folder = FolderOf(target);
  platform::CreateDirectories(folder);
  struct stat info{};
  if (::lstat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (S_ISLNK(info.st_mode)) return ELOOP;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

}  // namespace engine
