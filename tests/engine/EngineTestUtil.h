// Shared pieces of the engine tests: an engine started with short time
// allowances and its log in a temporary folder, and polling helpers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/FileIndex.h"
#include "engine/P2SP.h"
#include "tests/support/TempDir.h"

namespace enginetest {

// Tuning for tests: stalls and retries end within a second or two.
inline P2SP_ENGINE_TUNING FastTuning() {
  P2SP_ENGINE_TUNING tuning;
  tuning.blockAllowanceMs = 1500;
  tuning.connectTimeoutMs = 3000;
  tuning.receiveTimeoutMs = 3000;
  tuning.retryPauseMs = 20;
  tuning.backoffMaxMs = 200;
  tuning.outageWindowMs = 1000;
  return tuning;
}

class EngineTest : public ::testing::Test {
 protected:
  void StartEngine(const P2SP_ENGINE_TUNING& tuning = FastTuning(), uint32_t limit = 0) {
    std::string logFolder = dir_.path() + "/log/";
    std::filesystem::create_directories(logFolder);
    P2SP_SetOption(P2SP_OPT_LOGPATH, logFolder.data(), static_cast<int>(logFolder.size()));
    P2SP_SetEngineTuning(&tuning);
    P2SP_CONFIG_INFO config{0, limit, 0};
    P2SP_SetConfigInfo(&config);
    ASSERT_EQ(P2SP_Init(0), 0);
    started_ = true;
  }
  void TearDown() override {
    if (started_) P2SP_Uninit();
    P2SP_SetEngineTuning(nullptr);
    P2SP_CONFIG_INFO config{0, 0, 0};
    P2SP_SetConfigInfo(&config);
  }

  static P2SP_TASK_INFO Query(uint32_t id) {
    P2SP_TASK_INFO info{};
    info.capacity = sizeof info;
    P2SP_QueryTaskInfo(id, &info);
    return info;
  }

  // Polls until the task is over; the report of the last poll.
  static P2SP_TASK_INFO WaitForEnd(uint32_t id, int timeoutSeconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    P2SP_TASK_INFO info{};
    while (std::chrono::steady_clock::now() < until) {
      info = Query(id);
      if (info.stateCode == P2SP_STATE_ACTIVE && info.endCode != P2SP_END_RUNNING) return info;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "task " << id << " did not end";
    return info;
  }

  // Creates, starts and runs one task to its end.
  static P2SP_TASK_INFO Download(const std::string& address, const std::string& target) {
    uint32_t id = P2SP_CreateTask(0, address.c_str(), target.c_str());
    EXPECT_NE(id, 0u);
    EXPECT_EQ(P2SP_StartTask(id), 1);
    P2SP_TASK_INFO info = WaitForEnd(id);
    P2SP_DeleteTask(id);
    return info;
  }

  // Waits (bounded) until the engine log holds `text`.
  bool LogContains(const std::string& text, int timeoutMs = 10000) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      for (auto& entry : std::filesystem::directory_iterator(dir_.path() + "/log"))
        if (testsupport::ReadFile(entry.path().string()).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  testsupport::TempDir dir_;
  bool started_ = false;
};

// Reproducible pseudo-random bytes.
inline std::string RandomBody(size_t size, uint32_t seed = 1) {
  std::string body(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    body[i] = static_cast<char>(x);
  }
  return body;
}

// The block index at the end of a ".p2p" file for a file of `size` bytes.
inline bool ReadIndex(const std::string& p2pPath, uint64_t size, engine::FileIndexInfo& index) {
  std::string bytes = testsupport::ReadFile(p2pPath);
  if (bytes.size() != size + engine::FileIndexInfo::kSize) return false;
  std::memcpy(index.bytes(), bytes.data() + size, engine::FileIndexInfo::kSize);
  return std::memcmp(index.bytes(), "QzIndex", 8) == 0 && index.storedCrc() == index.computeCrc() &&
         index.fileSize() == size;
}

inline std::string Sha256(const std::string& path) {
  std::string command = "sha256sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  char line[256] = {};
  std::string out = fgets(line, sizeof line, pipe) ? std::string(line).substr(0, 64) : "";
  pclose(pipe);
  return out;
}

}  // namespace enginetest
