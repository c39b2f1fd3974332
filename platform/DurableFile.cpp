/*
 * Replaces a file atomically and durably. A uniquely named temporary file is written beside the
 * target, given its final mode, flushed and renamed over the target. The folder is then flushed so
 * that the new name survives a power cut.
 */
#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/UniqueFd.h"

namespace platform {
namespace {

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool WriteFileDurably(const std::string& path, const std::string& text, unsigned mode) {
  if (path.empty() || path.back() == '/') return false;
  std::random_device random;
  std::string temp;
  UniqueFd file;
  // Random names opened with O_EXCL and O_NOFOLLOW never reuse or follow an existing file; only a
  // name clash (EEXIST) retries, up to eight times.
  for (int attempt = 0; attempt < 8 && !file; ++attempt) {
    temp = path + ".tmp-" + std::to_string(random());
    file.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file && errno != EEXIST) break;
  }
  if (!file) return false;
  // fchmod, unlike the mode passed to open, is not reduced by the umask.
  const bool written = WriteAll(file.get(), text) && ::fchmod(file.get(), static_cast<mode_t>(mode)) == 0 &&
                       ::fsync(file.get()) == 0;
  if (!file.close() || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return true;
}

}  // namespace platform
