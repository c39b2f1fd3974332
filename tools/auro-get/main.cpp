// auro-get [-limit:KBps] [-conn:N] ADDRESS TARGET
// Downloads one address through the engine's P2SP_ functions. One progress
// line per second; exit 0 on success, 1 with the result code on failure.
// SIGINT/SIGTERM stop the task; running the same command again resumes from
// TARGET.p2p. The engine log goes to $TMPDIR/auro-get-log/. The last line is
// "fetched[N]": body bytes taken in over HTTP by this run.
// For experiments: AURO_GET_SYNC_MS (data sync cadence), AURO_GET_RUN_BLOCKS
// (blocks per request), AURO_GET_PLAN_PERCENT (share of its planned part a run
// asks for) and AURO_GET_PROBE_BLOCKS (blocks the length probe asks for)
// override the engine's defaults.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/P2SP.h"
#include "platform/MachinePaths.h"
#include "platform/Tick.h"

namespace {

// Set only by OnSignal and read by the polling loop, which then stops the task.
std::atomic<int> g_stop{0};

void OnSignal(int) { g_stop.store(1); }

int Usage() {
  std::fprintf(stderr, "usage: auro-get [-limit:KBps] [-conn:N] ADDRESS TARGET\n");
  return 2;
}

// Remaining seconds as hh:mm:ss at speed bytes per second: 7,500,000 bytes at 1,000,000 B/s gives
// 7 s, shown as "00:00:07". Hours have no cap at 99 and simply widen the text.
std::string Eta(uint64_t remaining, uint64_t speed) {
  if (speed == 0) return "--:--:--";
  uint64_t s = remaining / speed;
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  return text;
}

// Accepts only decimal text with nothing after it. The cap of 0xFFFFFFFF/1024, which is 4194303,
// keeps limitKb * 1024 within uint32_t. Used for both -limit and -conn.
bool ParseNumber(const char* text, uint32_t& value) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  if (!*text || *end || v > 0xFFFFFFFFul / 1024) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t limitKb = 0, connections = 0;
  std::string address, target;
  // Options may come in any position. The first two bare words are the address and the target, and
  // a third is a usage error.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-limit:", 7) == 0) {
      if (!ParseNumber(argv[i] + 7, limitKb)) return Usage();
    } else if (std::strncmp(argv[i], "-conn:", 6) == 0) {
      // -conn must be 1 to 16; when it is absent, connections stays 0 and that 0 is written into
      // tuning.connectionCount.
      if (!ParseNumber(argv[i] + 6, connections) || connections == 0 || connections > 16) return Usage();
    } else if (address.empty()) {
      address = argv[i];
    } else if (target.empty()) {
      target = argv[i];
    } else {
      return Usage();
    }
  }
  if (address.empty() || target.empty()) return Usage();

  // The handlers only set g_stop, so the loop can stop the task itself instead of the process
  // ending mid-write.
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string logFolder = std::string(tmp && *tmp ? tmp : "/tmp") + "/auro-get-log/";
  platform::CreateDirectories(logFolder);
  P2SP_SetOption(P2SP_OPT_LOGPATH, logFolder.data(), static_cast<int>(logFolder.size()));
  // The rate limit goes in as bytes per second: -limit:100 gives 102400.
  P2SP_CONFIG_INFO config{0, limitKb * 1024, 0};
  P2SP_SetConfigInfo(&config);
  P2SP_ENGINE_TUNING tuning = P2SP_GetEngineTuning();
  tuning.connectionCount = connections;
  // Each variable that is set overrides its field. atoi turns text that is not a number into 0,
  // and that 0 is then set as given.
  if (const char* v = std::getenv("AURO_GET_SYNC_MS")) tuning.syncIntervalMs = static_cast<uint32_t>(std::atoi(v));
  if (const char* v = std::getenv("AURO_GET_RUN_BLOCKS")) tuning.maxRunBlocks = static_cast<uint32_t>(std::atoi(v));
  if (const char* v = std::getenv("AURO_GET_PLAN_PERCENT")) tuning.planPercent = static_cast<uint32_t>(std::atoi(v));
  if (const char* v = std::getenv("AURO_GET_PROBE_BLOCKS")) tuning.probeRunBlocks = static_cast<uint32_t>(std::atoi(v));
  P2SP_SetEngineTuning(&tuning);
  if (P2SP_Init(0) != 0) {
    std::fprintf(stderr, "engine did not start\n");
    return 1;
  }
  uint32_t id = P2SP_CreateTask(0, address.c_str(), target.c_str());
  // StartTask reports success as 1, unlike Init's 0; the engine is shut down on this failure path
  // too.
  if (id == 0 || P2SP_StartTask(id) != 1) {
    std::fprintf(stderr, "task could not be created\n");
    P2SP_Uninit();
    return 1;
  }

  uint64_t startTick = platform::TickCount64();
  uint64_t nextLine = startTick + 1000;
  uint64_t lastDownloaded = 0, lastTick = startTick;
  bool first = true;
  int result = 1;
  P2SP_TASK_INFO info{};
  for (;;) {
    // Polls every 10 ms, while progress lines come once per second through nextLine.
    usleep(10000);
    info = P2SP_TASK_INFO{};
    info.capacity = sizeof info;
    // A failed query ends the loop with result still 1.
    if (!P2SP_QueryTaskInfo(id, &info)) break;
    // Once the file size is known, the first downloaded count becomes the speed baseline, so bytes
    // kept from an earlier run do not show as a spike in the first second.
    if (first && info.fileSize) {
      lastDownloaded = info.downloaded;
      first = false;
    }
    if (g_stop.load()) {
      P2SP_StopTask(id);
      std::printf("stopped at %llu of %llu bytes\n", static_cast<unsigned long long>(info.downloaded),
                  static_cast<unsigned long long>(info.fileSize));
      result = 1;
      break;
    }
    // A task has ended when it is still ACTIVE and its endCode has left RUNNING. SUCCESS gives
    // exit 0, and any other end code prints the engine's result code.
    if (info.stateCode == P2SP_STATE_ACTIVE && info.endCode != P2SP_END_RUNNING) {
      if (info.endCode == P2SP_END_SUCCESS) {
        result = 0;
      } else {
        std::printf("failed: result code %u\n", info.errorCode);
        result = 1;
      }
      break;
    }
    uint64_t now = platform::TickCount64();
    if (now >= nextLine) {
      // Speed in bytes per second is the bytes since the last line over the milliseconds since
      // then: 5,000,000 bytes over 1000 ms gives 5e6, printed as "5.00 MB/s".
      double speed = now > lastTick ? double(info.downloaded - lastDownloaded) * 1000.0 / double(now - lastTick) : 0;
      lastDownloaded = info.downloaded;
      lastTick = now;
      double percent = info.fileSize ? double(info.downloaded) * 100.0 / double(info.fileSize) : 0.0;
      std::printf("%6.2f%%  %9.2f MB/s  eta %s  fetched[%llu]\n", percent, speed / 1e6,
                  Eta(info.fileSize > info.downloaded ? info.fileSize - info.downloaded : 0,
                      static_cast<uint64_t>(speed))
                      .c_str(),
                  static_cast<unsigned long long>(P2SP_FetchedBytes()));
      std::fflush(stdout);
      // Lines keep to a fixed one-second grid. After a stall longer than a second, the grid
      // restarts from now instead of printing a burst of catch-up lines.
      nextLine += 1000;
      if (nextLine < now) nextLine = now + 1000;
    }
  }
  uint64_t elapsed = platform::TickCount64() - startTick;
  if (result == 0)
    std::printf("done: %llu bytes in %.2f s\n", static_cast<unsigned long long>(info.fileSize), double(elapsed) / 1000.0);
  P2SP_DeleteTask(id);
  P2SP_Uninit();
  std::printf("fetched[%llu]\n", static_cast<unsigned long long>(P2SP_FetchedBytes()));
  return result;
}
