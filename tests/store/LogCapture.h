// Points the process-wide application log at a test folder (once per test
// process) and hands out what was written to it since the capture began.
#pragma once

#include <string>

#include "log/LogManager.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class LogCapture {
 public:
  LogCapture() {
    static TempDir* folder = [] {
      static TempDir dir;
      CLogManager::Instance().SetLogPath((dir.path() + "/").c_str());
      return &dir;
    }();
    (void)folder;
    AppLog("-- capture --");
    start_ = ReadFile(CLogManager::Instance().CurrentFile()).size();
  }
  // Lines written since construction.
  std::string Text() const {
    const std::string all = ReadFile(CLogManager::Instance().CurrentFile());
    return all.size() > start_ ? all.substr(start_) : std::string();
  }
  bool Contains(const std::string& needle) const {
    return Text().find(needle) != std::string::npos;
  }

 private:
  size_t start_ = 0;
};

}  // namespace testsupport
