// Fixtures of the installation tests: zip archives written with minizip,
// a sink that records what it is told, the statistics events an outcome
// stands for, a program that records how it was started, the application
// log moved into a test folder.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


#include "install/GameLauncher.h"
#include "install/InstallSink.h"
#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestZip.h"

namespace installtest {

using testsupport::WriteZip;
using testsupport::ZipEntry;

inline unsigned FileMode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xffffffffu;
}

inline bool IsSymlink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Waits (bounded) until `path` exists and holds a complete line.
inline bool WaitForLine(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::string text = testsupport::ReadFile(path);
    if (!text.empty() && text.back() == '\n') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Records what the installation posts; tests wait for the done message.
class RecordingSink : public IInstallSink {
 public:
  void PostInstallProgress(int percent) override {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.push_back(percent);
  }
  void PostInstallDone(bool ok, InstallFailure why) override {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.push_back(ok ? 1 : 0);
    why_.push_back(why);
    changed_.notify_all();
  }
  // The result of the installation, or -1 when none came in time.
  int WaitDone(std::chrono::seconds limit = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return !done_.empty(); })) return -1;
    return done_.front();
  }
  std::vector<int> Progress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
  }
  std::vector<int> Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }
  // The causes that came with the done messages, in order.
  std::vector<InstallFailure> Why() {
    std::lock_guard<std::mutex> lock(mutex_);
    return why_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> progress_;
  std::vector<int> done_;
  std::vector<InstallFailure> why_;
};

// The statistics events that an outcome leads to, as short texts
// ("1007 4000 1 path /d/Game/Zudera.exe").
inline std::vector<std::string> Events(const ShortcutOutcome& shortcut, int id) {
  if (shortcut.target.empty()) return {};
  return {"1011 " + std::to_string(id) + " " + (shortcut.created ? "1" : "0") + " " + shortcut.target};
}

inline std::vector<std::string> Events(const RegistrationOutcome& registration, int id) {
  std::vector<std::string> events;
  for (const RegistryWrite& w : registration.writes) {
    events.push_back(std::string(w.platformKey ? "1007 " : "1008 ") + std::to_string(id) + " " +
                     (w.written ? "1" : "0") + " " + w.name + " " + w.value);
  }
  for (std::string& e : Events(registration.shortcut, id)) events.push_back(std::move(e));
  return events;
}

// A program that records how it was started: its arguments (one per line),
// its working folder and its nice value and scheduling policy.
inline void WriteRecorder(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testsupport::WriteFile(path,
            "#!/bin/sh\n"
            "out=\"$(dirname \"$0\")/started.txt\"\n"
            "{ echo \"argc[$#]\"; for a in \"$@\"; do echo \"arg[$a]\"; done;\n"
            "  echo \"cwd[$(pwd)]\";\n"
            "  echo \"nice[$(cut -d' ' -f19 /proc/self/stat)] policy[$(cut -d' ' -f41 /proc/self/stat)]\";\n"
            "  echo end; } > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
  ::chmod(path.c_str(), 0755);
}

// What the recorder in `folder` wrote; empty when it did not run in time.
inline std::string Started(const std::string& folder) {
  std::string file = folder + "/started.txt";
  if (!WaitForLine(file)) return {};
  return testsupport::ReadFile(file);
}

// A registry value, or "<none>".
inline std::string Reg(const std::string& key, const std::string& name) {
  std::string value = "<none>";
  ReadRegString(key, name, value);
  return value;
}

// The application log's lines written from now on. The process-wide log is
// kept in a test folder of its own.
class LogCapture {
 public:
  LogCapture() {
    static testsupport::TempDir folder;
    if (CLogManager::Instance().CurrentFile().empty()) {
      CLogManager::Instance().SetLogPath((folder.path() + "/").c_str());
    }
    static int serial = 0;
    marker_ = "log capture " + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    AppLog("%s", marker_.c_str());
    file_ = CLogManager::Instance().CurrentFile();
  }
  std::string Text() const {
    std::string text = testsupport::ReadFile(file_);
    size_t at = text.find(marker_);
    return at == std::string::npos ? std::string() : text.substr(at);
  }
  bool Has(const std::string& line) const { return Text().find(line) != std::string::npos; }

 private:
  std::string marker_;
  std::string file_;
};

}  // namespace installtest
