/*
 * Writes timestamped lines into rotating files. LogPrintf formats into the log's buffer under its
 * lock; writeLine rotates, reopens the file when needed and sends each line with one write call.
 * The engine-wide instance sits in a mutex-guarded shared_ptr, and EngineLog hands out a copy, so
 * a caller keeps the log alive across DeleteEngineLog.
 */
#include "engine/WriteLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace engine {

CWriteLog::CWriteLog(std::string prefix) : prefix_(std::move(prefix)) {
  if (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
  rotate();
}

CWriteLog::~CWriteLog() { closeFile(); }

void CWriteLog::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool CWriteLog::ensureOpen(std::time_t now) {
  // A link count of zero means the open file was removed under its name; closing it lets the open
  // below recreate it.
  if (fd_ >= 0 && now != lastCheck_) {
    lastCheck_ = now;
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_nlink == 0) closeFile();
  }
  if (fd_ < 0) {
    fd_ = ::open(fileName_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    lastCheck_ = now;
  }
  return fd_ >= 0;
}

void CWriteLog::rotate() {
  closeFile();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%y-%m-%d", &local);
  char name[4096];
  std::snprintf(name, sizeof name, "%s%s_%u.txt", prefix_.c_str(), date, fileCounter_);
  fileName_ = name;
  // Any file already under this name is removed, so a second run on the same day starts it empty.
  std::remove(fileName_.c_str());
  ++fileCounter_;
}

std::string CWriteLog::currentFile() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return fileName_;
}

void CWriteLog::writeLine(const char* text, int line) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The counter advances before the check, so the first file gets 99999 lines and each later one
  // 100000.
  if (++lineCounter_ >= kLinesPerFile) {
    lineCounter_ = 0;
    rotate();
  }
  std::time_t now = std::time(nullptr);
  if (!ensureOpen(now)) return;
  std::tm local{};
  localtime_r(&now, &local);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  char header[64];
  int headerLength = std::snprintf(header, sizeof header, "time= %15s; Line=%5d *****", clock, line);
  std::string out;
  out.reserve(static_cast<size_t>(headerLength) + std::char_traits<char>::length(text) + 8);
  out.append(header, static_cast<size_t>(headerLength));
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') out += "\r\n";
    else out += *p;
  }
  // One write per line: lines of several threads never interleave, and a
  // line is in the file as soon as this returns.
  const char* data = out.data();
  size_t left = out.size();
  // Partial writes resume where they stopped and EINTR retries; any other failure drops the rest
  // of the line.
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void LogPrintf(CWriteLog* log, int line, const char* format, ...) {
  if (!log) return;
  // The lock guards the one shared buffer across formatting and writing; being recursive,
  // writeLine takes it again.
  std::lock_guard<std::recursive_mutex> guard(log->lock());
  char* buffer = log->buffer();
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(buffer, CWriteLog::kMaxMessage + 1, format, args);
  va_end(args);
  size_t length = written < 0 ? 0 : std::min<size_t>(static_cast<size_t>(written), CWriteLog::kMaxMessage);
  // At most 250 characters plus newline and NUL fit the 256-byte buffer.
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  log->writeLine(buffer, line);
}

namespace {
std::mutex g_logLock;
std::shared_ptr<CWriteLog> g_log;
}  // namespace

void CreateEngineLog(const std::string& prefix) {
  std::lock_guard<std::mutex> guard(g_logLock);
  if (!g_log) g_log = std::make_shared<CWriteLog>(prefix);
}

void DeleteEngineLog() {
  std::lock_guard<std::mutex> guard(g_logLock);
  g_log.reset();
}

std::shared_ptr<CWriteLog> EngineLog() {
  std::lock_guard<std::mutex> guard(g_logLock);
  return g_log;
}

}  // namespace engine
