// One log channel: the open file, its roll-over state and the writers' lock.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "log/LogClock.h"

class CLogChannel {
 public:
  static constexpr long kMaxFileSize = 10485760;  // 10 MiB
  static constexpr int kMaxIndex = 10000;
  static constexpr int kMaxOpenFailures = 100;

  CLogChannel(std::string folder, std::string namePrefix, LogClock clock);
  ~CLogChannel();
  CLogChannel(const CLogChannel&) = delete;
  CLogChannel& operator=(const CLogChannel&) = delete;

  void SetFolder(const std::string& folder);
  void Write(const char* format, va_list args);

  // For tests: the path of the file currently open (empty when none).
  std::string CurrentFile() const;

 private:
  void RollOverIfNeeded(const std::tm& now, bool haveTime);
  void OpenFile(const std::tm& now, bool haveTime);
  std::string FileName(int index, const std::tm& now, bool haveTime) const;
  void CloseFile();

  mutable std::mutex lock_;
  FILE* file_ = nullptr;
  std::string folder_;
  std::string namePrefix_;
  std::string currentPath_;
  long size_ = 0;
  int day_ = -1;
  int index_ = 0;
  LogClock clock_;
};
