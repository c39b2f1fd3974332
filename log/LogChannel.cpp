/*
 * Writes timestamped lines into files named prefix_date_NNN.log in the channel's folder, moving to
 * a new file when the local day changes or the current file grows past kMaxFileSize. Write takes
 * the lock, lets RollOverIfNeeded close and reopen through OpenFile, then appends the prefix and
 * message and flushes. size_, day_ and index_ carry the roll-over state from one write to the
 * next.
 */
#include "log/LogChannel.h"

#include <sys/stat.h>

#include "platform/Tick.h"

LogClock LogClock::System() {
  return LogClock{[](std::tm& out) {
    const std::time_t t = std::time(nullptr);
    return localtime_r(&t, &out) != nullptr;
  }};
}

CLogChannel::CLogChannel(std::string folder, std::string namePrefix, LogClock clock)
    : folder_(std::move(folder)), namePrefix_(std::move(namePrefix)), clock_(std::move(clock)) {}

CLogChannel::~CLogChannel() { CloseFile(); }

// The open file stays where it is; the new folder is used from the next file opened.
void CLogChannel::SetFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  folder_ = folder;
}

std::string CLogChannel::CurrentFile() const {
  std::lock_guard<std::mutex> guard(lock_);
  return file_ ? currentPath_ : std::string();
}

void CLogChannel::CloseFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  currentPath_.clear();
}

// Index 7 gives prefix_YYYY-MM-DD_007.log; without a time the date is empty, giving
// prefix__007.log.
std::string CLogChannel::FileName(int index, const std::tm& now, bool haveTime) const {
  char date[32] = "";
  if (haveTime) {
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday);
  }
  char tail[32];
  std::snprintf(tail, sizeof tail, "_%03d.log", index);
  return folder_ + "/" + namePrefix_ + "_" + date + tail;
}

void CLogChannel::OpenFile(const std::tm& now, bool haveTime) {
  int failures = 0;
  // Starting at index_ and skipping full files lets a restart on the same day append to the first
  // file not yet full; size_ starts from the existing length.
  for (int index = index_; index < kMaxIndex; ++index) {
    const std::string name = FileName(index, now, haveTime);
    long length = 0;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
      length = static_cast<long>(st.st_size);
      if (length >= kMaxFileSize) continue;  // a full file is left alone
    }
    file_ = std::fopen(name.c_str(), "a");
    if (file_) {
      size_ = length;
      day_ = haveTime ? now.tm_yday : day_;
      index_ = index;
      currentPath_ = name;
      return;
    }
    size_ = 0;
    day_ = haveTime ? now.tm_yday : day_;
    // After more than kMaxOpenFailures failed opens it gives up with file_ null, and Write drops
    // lines until a later call opens a file.
    if (++failures > kMaxOpenFailures) return;
  }
}

void CLogChannel::RollOverIfNeeded(const std::tm& now, bool haveTime) {
  // A new day restarts numbering at index 0.
  if (haveTime && now.tm_yday != day_) {
    CloseFile();
    size_ = 0;
    index_ = 0;
    OpenFile(now, haveTime);
  }
  // The reopen starts at the same index, and the stat check skips that now-full file.
  if (size_ > kMaxFileSize) {
    CloseFile();
    size_ = 0;
    OpenFile(now, haveTime);
  }
  // Retries on every write after a failed open.
  if (!file_) OpenFile(now, haveTime);
}

void CLogChannel::Write(const char* format, va_list args) {
  std::lock_guard<std::mutex> guard(lock_);
  std::tm now{};
  const bool haveTime = clock_.localTime && clock_.localTime(now);
  RollOverIfNeeded(now, haveTime);
  if (!file_) return;

  char prefix[256] = "";
  char stamp[64] = "";
  if (haveTime) {
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  }
  const int prefixLen =
      std::snprintf(prefix, sizeof prefix, "[%s][%s,%04d,%04d]", stamp, "LOG",
                    platform::CurrentThreadId(), static_cast<int>(platform::TickCount() % 10000));
  std::fputs(prefix, file_);
  size_ += prefixLen > 0 ? prefixLen : 0;
  const int messageLen = std::vfprintf(file_, format, args);
  std::fputc('\n', file_);
  // The +1 is the newline; a negative vfprintf result counts as zero.
  size_ += (messageLen > 0 ? messageLen : 0) + 1;
  std::fflush(file_);
}
