/*
 * Owns the log folder path and one CLogChannel, and forwards each Log call's arguments to the
 * channel, which does the locking, roll-over and writing.
 */
#include "log/LogManager.h"

#include <sys/stat.h>

#include <cstdarg>

#include "platform/MachinePaths.h"

CLogManager::CLogManager()
    : folder_(platform::ExecutableDir() + "log//"),
      channel_(std::make_unique<CLogChannel>(folder_, platform::ExecutableName(),
                                             LogClock::System())) {}

CLogManager::CLogManager(std::string folder, std::string namePrefix, LogClock clock)
    : folder_(std::move(folder)),
      channel_(std::make_unique<CLogChannel>(folder_, std::move(namePrefix), std::move(clock))) {}

CLogManager::~CLogManager() = default;

int CLogManager::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  channel_->Write(format, args);
  va_end(args);
  return 0;
}

void CLogManager::SetLogPath(const char* path) {
  if (!path) return;
  folder_ = std::string(path) + "log//";
  ::mkdir(folder_.c_str(), 0755);  // one level, as the folder above already exists
  // The channel keeps its current file open; only files it opens later go into the new folder.
  channel_->SetFolder(folder_);
}
