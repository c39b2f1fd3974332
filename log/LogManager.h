// The application log: one line per event, daily files rolled over at 10 MiB,
// every line flushed at once. Any thread may write; writers never learn
// whether a line was written.
#pragma once

#include <memory>
#include <string>

#include "log/LogChannel.h"
#include "log/Singleton.h"

class CLogManager : public Singleton<CLogManager> {
 public:
  // The process-wide log: the folder next to the executable + "log//".
  CLogManager();
  // A log of its own (tests): files go into `folder` (kept as given).
  CLogManager(std::string folder, std::string namePrefix, LogClock clock);
  ~CLogManager() override;

  // Writes one line; always returns 0.
  int Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Moves the log into path + "log//" (path ends with a separator) and creates
  // that folder. A null path does nothing.
  void SetLogPath(const char* path);

  const std::string& LogFolder() const { return folder_; }
  std::string CurrentFile() const { return channel_->CurrentFile(); }

 private:
  std::string folder_;
  std::unique_ptr<CLogChannel> channel_;
};

// Shorthand for the process-wide log.
#define AppLog(...) CLogManager::Instance().Log(__VA_ARGS__)
