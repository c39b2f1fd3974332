// The engine log: its own files ("<prefix><yy-mm-dd>_<n>.txt"), a new file
// every 100000 lines. The file stays open; every line goes to it with one
// write as it comes (nothing is held back in the process), so a line written
// is in the file even if the process dies right after. One engine-wide log;
// LogPrintf does nothing while there is none.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

class CWriteLog {
 public:
  static constexpr uint32_t kLinesPerFile = 100000;
  static constexpr size_t kMaxMessage = 250;

  // `prefix`: folder and start of the file names; a trailing '/' is dropped.
  explicit CWriteLog(std::string prefix);
  virtual ~CWriteLog();
  CWriteLog(const CWriteLog&) = delete;
  CWriteLog& operator=(const CWriteLog&) = delete;

  // Writes one line: "time= HH:MM:SS; Line=nnnnn *****" + text; each "\n" of
  // the text becomes CR LF.
  virtual void writeLine(const char* text, int line);
  std::string currentFile() const;

  std::recursive_mutex& lock() { return lock_; }
  char* buffer() { return buffer_; }

 private:
  void rotate();
  // The current file open for appending; false when it cannot be opened (the
  // line is then dropped, and the next line tries again). Once a second it
  // checks that the open file still has its name: a file removed meanwhile
  // (another run of the same day starts afresh) is opened anew.
  bool ensureOpen(std::time_t now);
  void closeFile();

  mutable std::recursive_mutex lock_;
  char buffer_[256] = {};
  std::string prefix_;
  uint32_t fileCounter_ = 0;
  uint32_t lineCounter_ = 0;
  std::string fileName_;
  int fd_ = -1;
  std::time_t lastCheck_ = 0;
};

// Formats (at most 250 characters), appends "\n" and writes the line.
void LogPrintf(CWriteLog* log, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The engine-wide log. Creating one while one exists changes nothing.
void CreateEngineLog(const std::string& prefix);
void DeleteEngineLog();
std::shared_ptr<CWriteLog> EngineLog();

}  // namespace engine

// Logs into the engine-wide log with the calling line's number.
#define ELOG(...) ::engine::LogPrintf(::engine::EngineLog().get(), __LINE__, __VA_ARGS__)
#define ELOG_LINE(text) \
  do { if (auto _log = ::engine::EngineLog()) _log->writeLine(text, __LINE__); } while (0)
