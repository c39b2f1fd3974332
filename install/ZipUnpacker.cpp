#include "install/ZipUnpacker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <vector>

#include <unzip.h>
#include <zlib.h>

#include "BuildSettings.h"
#include "install/EntryName.h"
#include "log/LogManager.h"
#include "platform/UniqueFd.h"

namespace {

constexpr size_t kChunkSize = 0x4000;      // bytes read from the archive at a time
constexpr size_t kMaxLinkTarget = 4096;    // longest symbolic-link target accepted
constexpr unsigned kHostUnix = 3;          // "version made by" host: Unix
constexpr unsigned kHostMacOsX = 19;       // "version made by" host: OS X (Unix modes)
constexpr unsigned long kDosDirectory = 0x10;
constexpr unsigned long kUtf8NameFlag = 0x800;  // general purpose bit 11

using Fd = platform::UniqueFd;

// RAII for an open archive.
class Archive {
 public:
  explicit Archive(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
  ~Archive() {
    if (zip_) unzClose(zip_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  unzFile get() const { return zip_; }

 private:
  unzFile zip_;
};

struct EntryInfo {
  std::string storedName;  // as UTF-8 (fit for the log when not decodable)
  std::string name;  // decoded and cleaned
  bool nameDecoded = true;  // false: valid neither as UTF-8 nor in the code page
  uint64_t size = 0;  // uncompressed
  uint64_t compressedSize = 0;
  unsigned long crc = 0;
  bool encrypted = false;
  bool isDirectory = false;
  bool isLink = false;
  unsigned unixMode = 0;  // 0 when the archive carries no Unix mode
};

uint64_t ReadLe64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// minizip leaves a size at 0xFFFFFFFF when the archive has no Zip64 end
// record (a small archive holding an entry above 4 GiB, as zip makes of
// well-compressible data); the true value then stands in the entry's Zip64
// extra field (id 0x0001): the uncompressed size, then the compressed size,
// each only when its header field is 0xFFFFFFFF.
void ApplyZip64Extra(const std::vector<unsigned char>& extra, EntryInfo& entry) {
  constexpr uint64_t kMax32 = 0xffffffffu;
  const bool needSize = entry.size == kMax32;
  const bool needCompressed = entry.compressedSize == kMax32;
  size_t at = 0;
  while ((needSize || needCompressed) && at + 4 <= extra.size()) {
    const unsigned id = extra[at] | (extra[at + 1] << 8);
    const size_t length = extra[at + 2] | (extra[at + 3] << 8);
    if (at + 4 + length > extra.size()) break;
    if (id == 0x0001) {
      const unsigned char* data = extra.data() + at + 4;
      size_t pos = 0;
      if (needSize && pos + 8 <= length) {
        entry.size = ReadLe64(data + pos);
        pos += 8;
      }
      if (needCompressed && pos + 8 <= length) entry.compressedSize = ReadLe64(data + pos);
      break;
    }
    at += 4 + length;
  }
}

bool ReadEntryInfo(unzFile zip, const char* codePage, EntryInfo& entry) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::vector<char> name(info.size_filename + 1, '\0');
  std::vector<unsigned char> extra(info.size_file_extra + 1, 0);
  if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), extra.data(), extra.size(), nullptr,
                              0) != UNZ_OK) {
    return false;
  }
  extra.resize(info.size_file_extra);
  const std::string raw(name.data(), info.size_filename);
  std::string decoded;
  entry.nameDecoded = DecodeEntryName(raw, (info.flag & kUtf8NameFlag) != 0, codePage, decoded);
  entry.storedName = entry.nameDecoded ? decoded : PrintableEntryName(raw);
  entry.name = entry.nameDecoded ? CleanEntryName(decoded) : std::string();
  entry.size = info.uncompressed_size;
  entry.compressedSize = info.compressed_size;
  ApplyZip64Extra(extra, entry);
  entry.crc = info.crc;
  entry.encrypted = (info.flag & 1) != 0;
  const unsigned host = static_cast<unsigned>(info.version >> 8) & 0xff;
  entry.unixMode = (host == kHostUnix || host == kHostMacOsX)
                       ? static_cast<unsigned>(info.external_fa >> 16) & 0xffff
                       : 0;
  entry.isLink = entry.unixMode != 0 && S_ISLNK(entry.unixMode);
  const bool slash = !raw.empty() && (raw.back() == '/' || raw.back() == '\\');
  entry.isDirectory = !entry.isLink && ((info.external_fa & kDosDirectory) != 0 ||
                                        (entry.unixMode != 0 && S_ISDIR(entry.unixMode)) || slash);
  return true;
}

// Reads one entry's data. minizip hands over the raw (stored or deflated)
// bytes and we inflate them here, so that the 64-bit sizes above are the
// ones that count; the size and the CRC are checked at the end.
class EntryReader {
 public:
  EntryReader(unzFile zip, const EntryInfo& entry) : zip_(zip), entry_(entry) {}
  ~EntryReader() {
    if (inflating_) inflateEnd(&stream_);
    if (open_) unzCloseCurrentFile(zip_);
  }
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  // False (with one log line) when the entry cannot be read at all.
  bool Open() {
    if (entry_.encrypted) {
      AppLog("Unzip [FAILED]. Entry[%s] is encrypted.", entry_.storedName.c_str());
      return false;
    }
    int level = 0;
    open_ = unzOpenCurrentFile2(zip_, &method_, &level, 1) == UNZ_OK;
    if (!open_) {
      AppLog("Unzip [FAILED]. Cannot read entry[%s].", entry_.storedName.c_str());
      return false;
    }
    if (method_ == Z_DEFLATED) {
      inflating_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
      if (!inflating_) {
        AppLog("Unzip [FAILED]. Cannot inflate entry[%s].", entry_.storedName.c_str());
        return false;
      }
    } else if (method_ != 0 || entry_.compressedSize != entry_.size) {
      AppLog("Unzip [FAILED]. Entry[%s] uses compression method[%d], not supported.",
             entry_.storedName.c_str(), method_);
      return false;
    }
    return true;
  }

  // Up to `length` bytes of the entry; 0 at its end (size and CRC checked);
  // negative when the data are damaged (logged).
  long Read(char* out, size_t length) {
    size_t got = 0;
    if (method_ == Z_DEFLATED) {
      stream_.next_out = reinterpret_cast<Bytef*>(out);
      stream_.avail_out = static_cast<uInt>(length);
      while (stream_.avail_out > 0 && !ended_) {
        if (stream_.avail_in == 0 && !inputDone_) {
          int raw = unzReadCurrentFile(zip_, input_, sizeof input_);
          if (raw < 0) return Damaged("read");
          if (raw == 0) inputDone_ = true;
          stream_.next_in = input_;
          stream_.avail_in = static_cast<uInt>(raw);
        }
        int rc = inflate(&stream_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
          ended_ = true;
        } else if (rc == Z_BUF_ERROR && stream_.avail_in == 0 && inputDone_) {
          return Damaged("truncated");
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
          return Damaged("inflate");
        }
      }
      got = length - stream_.avail_out;
    } else {
      int raw = unzReadCurrentFile(zip_, out, static_cast<unsigned>(length));
      if (raw < 0) return Damaged("read");
      got = static_cast<size_t>(raw);
    }
    if (got > 0) {
      crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(out), got);
      produced_ += got;
      if (produced_ > entry_.size) return Damaged("longer than its size");
      return static_cast<long>(got);
    }
    if (produced_ != entry_.size) return Damaged("shorter than its size");
    if (crc_ != entry_.crc) return Damaged("checksum");
    return 0;
  }

 private:
  long Damaged(const char* what) {
    AppLog("Unzip [FAILED]. Entry[%s] is damaged (%s).", entry_.storedName.c_str(), what);
    return -1;
  }

  unzFile zip_;
  const EntryInfo& entry_;
  bool open_ = false;
  bool inflating_ = false;
  bool inputDone_ = false;
  bool ended_ = false;
  int method_ = 0;
  z_stream stream_{};
  Bytef input_[kChunkSize];
  unsigned long crc_ = 0;
  uint64_t produced_ = 0;
};

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Opens (creating what is missing) the folders of `parts` below `root`,
// never following a symbolic link. Returns an invalid Fd on failure.
Fd OpenFolders(int root, const std::vector<std::string>& parts, size_t count) {
  Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (size_t i = 0; i < count && current.valid(); ++i) {
    const char* part = parts[i].c_str();
    if (::mkdirat(current.get(), part, 0755) != 0 && errno != EEXIST) return Fd();
    current = Fd(::openat(current.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

// Opens the folders of `parts` below `root` without creating any or following
// a symbolic link; an invalid Fd when one is missing.
Fd OpenExistingFolders(int root, const std::vector<std::string>& parts, size_t count) {
  Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (size_t i = 0; i < count && current.valid(); ++i) {
    current = Fd(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

// Removes the temporary files (ours by their name prefix) that an unpacking
// killed half-way left in the folder `folder`; only files and links, never
// anything else. Logs each one.
void RemoveTemporariesIn(int folder, const std::string& where) {
  Fd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return;
  DIR* dir = ::fdopendir(listing.get());
  if (!dir) return;
  listing.release();  // closedir closes it
  const size_t prefixLength = std::char_traits<char>::length(kUnpackTempPrefix);
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strncmp(e->d_name, kUnpackTempPrefix, prefixLength) == 0) found.emplace_back(e->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : found) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    if (::unlinkat(folder, name.c_str(), 0) == 0) {
      AppLog("Unzip. Removed temporary file[%s%s] of an interrupted install.", where.c_str(), name.c_str());
    }
  }
}

// The process's umask, read without changing it (other threads create files).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned mask = 0;
    if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1) return static_cast<mode_t>(mask & 0777);
  }
  return 022;
}

// A fresh name for a file being written next to its final place.
std::string TemporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char name[40];
  std::snprintf(name, sizeof name, "%s%016llx", kUnpackTempPrefix, static_cast<unsigned long long>(random()));
  return name;
}

// A link target that, seen from a folder `depth` levels below the install
// folder, stays inside it: relative, its ".." steps only at the start and no
// more of them than `depth`. Links made under this rule can only lead to
// real folders inside, or further down through other such links.
bool LinkStaysInside(const std::string& target, size_t depth) {
  if (target.empty() || target[0] == '/' || target.find('\0') != std::string::npos) return false;
  size_t up = 0;
  bool descending = false;
  for (const std::string& part : SplitPath(target)) {
    if (part == ".") continue;
    if (part == "..") {
      if (descending) return false;
      ++up;
    } else {
      descending = true;
    }
  }
  return up <= depth;
}

class Unpacker {
 public:
  Unpacker(const std::string& package, const UnpackProgress& progress, const std::atomic<bool>* stop,
           const UnpackOptions& options)
      : package_(package),
        progress_(progress),
        stop_(stop),
        umask_(CurrentUmask()),
        rootFolder_(CleanEntryName(options.rootFolder)),
        codePage_(options.codePage.empty() ? build_settings::kPackageCodePage : options.codePage),
        only_(options.only),
        unpacked_(options.unpacked) {}

  bool Run(const std::string& installDir) {
    root_ = Fd(::open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_.valid()) {
      AppLog("Unzip [FAILED]. Cannot open folder[%s], errno[%d].", installDir.c_str(), errno);
      return false;
    }
    Archive archive(package_);
    if (!archive.get()) {
      AppLog("Unzip [FAILED]. Cannot open archive[%s].", package_.c_str());
      return false;
    }
    zip_ = archive.get();
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip_, &global) != UNZ_OK) {
      AppLog("Unzip [FAILED]. Cannot read archive[%s].", package_.c_str());
      return false;
    }
    // The archive's directory first: names, the total for the percent, the
    // space needed and the folders that will be written to.
    uint64_t entries = global.number_entry;
    uint64_t needed = 0;
    std::set<std::string> folders;
    for (uint64_t i = 0; i < entries; ++i) {
      EntryInfo entry;
      int rc = i == 0 ? unzGoToFirstFile(zip_) : unzGoToNextFile(zip_);
      if (rc != UNZ_OK || !ReadEntryInfo(zip_, codePage_.c_str(), entry)) {
        AppLog("Unzip [FAILED]. Cannot read the directory of archive[%s], entry[%llu].",
               package_.c_str(), static_cast<unsigned long long>(i));
        return false;
      }
      if (!entry.nameDecoded) {
        AppLog("Unzip [FAILED]. Entry name[%s] is neither UTF-8 nor %s, refused.", entry.storedName.c_str(),
               codePage_.c_str());
        return false;
      }
      if (!Wanted(entry) || !Asked(entry)) continue;
      total_ += entry.size;
      needed += SpaceNeeded(entry);
      const size_t slash = entry.name.rfind('/');
      if (entry.isDirectory) folders.insert(entry.name);
      folders.insert(slash == std::string::npos ? std::string() : entry.name.substr(0, slash));
    }
    for (const std::string& folder : folders) RemoveLeftTemporaries(folder);
    if (!EnoughSpace(installDir, needed)) return false;
    for (uint64_t i = 0; i < entries; ++i) {
      if (Stopped()) return false;
      EntryInfo entry;
      int rc = i == 0 ? unzGoToFirstFile(zip_) : unzGoToNextFile(zip_);
      if (rc != UNZ_OK || !ReadEntryInfo(zip_, codePage_.c_str(), entry)) {
        AppLog("Unzip [FAILED]. Cannot read entry[%llu] of archive[%s].",
               static_cast<unsigned long long>(i), package_.c_str());
        return false;
      }
      if (!Wanted(entry)) {
        AppLog("Unzip. Entry[%s] lies outside the package's root folder[%s], refused.", entry.storedName.c_str(),
               rootFolder_.c_str());
        continue;
      }
      if (!Asked(entry)) continue;
      if (!UnpackEntry(entry)) return false;
    }
    // The files are complete on disk before success is reported.
    ::syncfs(root_.get());
    return true;
  }

 private:
  bool Stopped() const { return stop_ && stop_->load(); }

  // Entries outside the package's root folder are left out. An entry that
  // names nothing (only cleaned-away parts) is kept, to be skipped with its
  // own log line.
  bool Wanted(const EntryInfo& entry) const {
    return entry.name.empty() || InsideRootFolder(entry.name, rootFolder_);
  }

  // Entries a repair does not ask for are passed over without a word.
  bool Asked(const EntryInfo& entry) const { return !only_ || only_->count(entry.name) != 0; }

  void Record(UnpackedEntry::Kind kind, const EntryInfo& entry) {
    if (!unpacked_) return;
    UnpackedEntry done;
    done.kind = kind;
    done.name = entry.name;
    if (kind != UnpackedEntry::Kind::kFolder) {
      done.size = entry.size;
      done.crc = static_cast<uint32_t>(entry.crc);
    }
    unpacked_->push_back(done);
  }

  // The bytes an entry adds to the volume: its size, less the file it
  // replaces.
  uint64_t SpaceNeeded(const EntryInfo& entry) const {
    if (entry.isDirectory || entry.name.empty()) return 0;
    struct stat st {};
    if (::fstatat(root_.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      const uint64_t existing = static_cast<uint64_t>(st.st_size);
      return entry.size > existing ? entry.size - existing : 0;
    }
    return entry.size;
  }

  // The unpacked size must fit in the free space before anything is written:
  // a package that cannot fit must not fill the disk first.
  bool EnoughSpace(const std::string& installDir, uint64_t needed) const {
    struct statvfs st {};
    if (::fstatvfs(root_.get(), &st) != 0) return true;  // unknown: the writes will tell
    const uint64_t free = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
    if (needed <= free) return true;
    AppLog("Unzip [FAILED]. Not enough free space in[%s]: unpacked size[%llu], free[%llu].", installDir.c_str(),
           static_cast<unsigned long long>(needed), static_cast<unsigned long long>(free));
    return false;
  }

  void RemoveLeftTemporaries(const std::string& folder) const {
    std::vector<std::string> parts = SplitPath(folder);
    Fd opened = OpenExistingFolders(root_.get(), parts, parts.size());
    if (opened.valid()) RemoveTemporariesIn(opened.get(), folder.empty() ? folder : folder + "/");
  }

  bool UnpackEntry(const EntryInfo& entry) {
    if (entry.name.empty()) {
      if (!entry.isDirectory) AppLog("Unzip. Entry[%s] names no file, skipped.", entry.storedName.c_str());
      return true;
    }
    std::vector<std::string> parts = SplitPath(entry.name);
    if (entry.isDirectory) {
      if (!OpenFolders(root_.get(), parts, parts.size()).valid()) {
        AppLog("Unzip [FAILED]. Create folder[%s], errno[%d].", entry.name.c_str(), errno);
        return false;
      }
      Record(UnpackedEntry::Kind::kFolder, entry);
      return true;
    }
    Fd folder = OpenFolders(root_.get(), parts, parts.size() - 1);
    if (!folder.valid()) {
      AppLog("Unzip [FAILED]. Create folder for[%s], errno[%d].", entry.name.c_str(), errno);
      return false;
    }
    return entry.isLink ? UnpackLink(entry, folder.get(), parts) : UnpackFile(entry, folder.get(), parts.back());
  }

  bool UnpackFile(const EntryInfo& entry, int folder, const std::string& leaf) {
    EntryReader data(zip_, entry);
    if (!data.Open()) return false;
    std::string temp;
    Fd file;
    for (int attempt = 0; attempt < 8 && !file.valid(); ++attempt) {
      temp = TemporaryName();
      file = Fd(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!file.valid() && errno != EEXIST) break;
    }
    if (!file.valid()) {
      AppLog("Unzip [FAILED]. Create file[%s], errno[%d].", entry.name.c_str(), errno);
      return false;
    }
    bool ok = CopyData(entry, data, file.get());
    if (ok) {
      mode_t mode = (0644 | (entry.unixMode & 0111)) & ~umask_;
      // Synced before the rename: after a power cut the final name holds
      // either the whole file or nothing.
      if (::fchmod(file.get(), mode) != 0 || ::fdatasync(file.get()) != 0 || !file.close()) {
        AppLog("Unzip [FAILED]. Write file[%s], errno[%d].", entry.name.c_str(), errno);
        ok = false;
      }
    }
    if (ok && ::renameat(folder, temp.c_str(), folder, leaf.c_str()) != 0) {
      AppLog("Unzip [FAILED]. Create file[%s], errno[%d].", entry.name.c_str(), errno);
      ok = false;
    }
    if (!ok) ::unlinkat(folder, temp.c_str(), 0);
    if (ok) Record(UnpackedEntry::Kind::kFile, entry);
    return ok;
  }

  // Copies the entry's data into `fd` chunk by chunk, reporting progress.
  bool CopyData(const EntryInfo& entry, EntryReader& data, int fd) {
    std::vector<char> chunk(kChunkSize);
    for (;;) {
      if (Stopped()) return false;
      long got = data.Read(chunk.data(), chunk.size());
      if (got < 0) return false;
      if (got == 0) return true;
      size_t written = 0;
      while (written < static_cast<size_t>(got)) {
        ssize_t n = ::write(fd, chunk.data() + written, static_cast<size_t>(got) - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          AppLog("Unzip [FAILED]. Write file[%s], errno[%d].", entry.name.c_str(), errno);
          return false;
        }
        written += static_cast<size_t>(n);
      }
      done_ += static_cast<uint64_t>(got);
      if (progress_) progress_(InstallPercent(done_, total_));
    }
  }

  bool UnpackLink(const EntryInfo& entry, int folder, const std::vector<std::string>& parts) {
    if (entry.size > kMaxLinkTarget) {
      AppLog("Unzip [FAILED]. Link entry[%s] is too long.", entry.storedName.c_str());
      return false;
    }
    EntryReader data(zip_, entry);
    if (!data.Open()) return false;
    std::string target;
    char chunk[512];
    for (;;) {
      long got = data.Read(chunk, sizeof chunk);
      if (got < 0) return false;
      if (got == 0) break;
      target.append(chunk, static_cast<size_t>(got));
    }
    done_ += entry.size;
    if (progress_) progress_(InstallPercent(done_, total_));
    if (!LinkStaysInside(target, parts.size() - 1)) {
      AppLog("Unzip. Symbolic link[%s] -> [%s] leads outside the install folder, skipped.",
             entry.name.c_str(), target.c_str());
      return true;
    }
    std::string temp = TemporaryName();
    if (::symlinkat(target.c_str(), folder, temp.c_str()) != 0 ||
        ::renameat(folder, temp.c_str(), folder, parts.back().c_str()) != 0) {
      AppLog("Unzip [FAILED]. Create link[%s], errno[%d].", entry.name.c_str(), errno);
      ::unlinkat(folder, temp.c_str(), 0);
      return false;
    }
    Record(UnpackedEntry::Kind::kLink, entry);
    return true;
  }

  std::string package_;
  const UnpackProgress& progress_;
  const std::atomic<bool>* stop_;
  mode_t umask_;
  std::string rootFolder_;
  std::string codePage_;
  const std::set<std::string>* only_;
  std::vector<UnpackedEntry>* unpacked_;
  Fd root_;
  unzFile zip_ = nullptr;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
};

}  // namespace

int InstallPercent(uint64_t done, uint64_t total) {
  if (total == 0 || done >= total) return 100;
  return static_cast<int>(static_cast<unsigned __int128>(done) * 100 / total);
}

bool UnpackZip(const std::string& package, const std::string& installDir, const UnpackProgress& progress,
               const std::atomic<bool>* stop, const UnpackOptions& options) {
  Unpacker unpacker(package, progress, stop, options);
  return unpacker.Run(installDir);
}
