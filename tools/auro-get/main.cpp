// auro-get: one download through the engine's P2SP_ functions.
// Ctrl-C stops the task; running the same command again resumes from
// TARGET.p2p. The engine log goes to $TMPDIR/auro-get-log/. The last line is
// "fetched[N]": body bytes taken in over HTTP by this run.
// For experiments: AURO_GET_SYNC_MS (data sync cadence), AURO_GET_RUN_BLOCKS
// (blocks per request), AURO_GET_PLAN_PERCENT (share of its planned part a run
// asks for) and AURO_GET_PROBE_BLOCKS (blocks the length probe asks for)
// override the engine's defaults.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "engine/P2SP.h"
#include "engine/ResultText.h"
#include "platform/LiveLine.h"
#include "platform/MachinePaths.h"
#include "platform/Suggest.h"
#include "platform/Tick.h"
#include "platform/Units.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

constexpr const char* kUsage =
    "usage: auro-get [-limit:KBps] [-conn:N] [-q] ADDRESS TARGET\n"
    "\n"
    "Downloads ADDRESS into the file TARGET with the Auro download engine.\n"
    "ADDRESS is http://host[:port]/path, https://... or pdown://http://... (three\n"
    "connections). An interrupted download resumes from TARGET.p2p when the same\n"
    "command runs again. TARGET's folder must exist.\n"
    "\n"
    "options:\n"
    "  -limit:KBps   download limit in KiB per second (0: none)\n"
    "  -conn:N       connections, 1 to 16 (default: as the address gives)\n"
    "  -q, --quiet   no progress line, only the result\n"
    "  -h, --help    this text\n"
    "  --version     the program's version\n"
    "\n"
    "exit codes:\n"
    "  0    the file is complete\n"
    "  1    the download failed (the result code is explained)\n"
    "  2    wrong command line, or TARGET's folder does not exist\n"
    "  130  stopped by Ctrl-C (or SIGTERM); the same command resumes\n";

std::atomic<int> g_stop{0};

void OnSignal(int) { g_stop.store(1); }

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "auro-get: %s\nTry 'auro-get --help'.\n", problem.c_str());
  return kExitUsage;
}

bool ParseNumber(const char* text, uint32_t& value) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  if (!*text || *end || v > 0xFFFFFFFFul / 1024) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Speed over the last few seconds of samples.
class RateWindow {
 public:
  void Add(uint64_t tickMs, uint64_t bytes) {
    samples_.emplace_back(tickMs, bytes);
    while (samples_.size() > 2 && tickMs - samples_.front().first > 5000) samples_.pop_front();
  }
  uint64_t BytesPerSecond() const {
    if (samples_.size() < 2) return 0;
    const auto& [t0, b0] = samples_.front();
    const auto& [t1, b1] = samples_.back();
    if (t1 <= t0 || b1 < b0) return 0;
    return (b1 - b0) * 1000 / (t1 - t0);
  }

 private:
  std::deque<std::pair<uint64_t, uint64_t>> samples_;
};

std::string ProgressLine(const P2SP_TASK_INFO& info, uint64_t speed) {
  std::string line;
  char percent[16] = "  ?  ";
  if (info.fileSize) {
    std::snprintf(percent, sizeof percent, "%5.1f%%", double(info.downloaded) * 100.0 / double(info.fileSize));
  }
  line += percent;
  line += "  " + platform::FormatBytes(info.downloaded) + " / " +
          (info.fileSize ? platform::FormatBytes(info.fileSize) : std::string("?"));
  line += "  " + platform::FormatRate(speed);
  line += "  left ";
  if (speed && info.fileSize >= info.downloaded) {
    line += platform::FormatDuration((info.fileSize - info.downloaded) / speed);
  } else {
    line += "--:--";
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t limitKb = 0, connections = 0;
  bool quiet = false;
  std::string address, target;
  const std::vector<std::string> known = {"-limit:", "-conn:", "-q", "--quiet", "--help", "-h", "--version"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (arg == "--version") {
      std::printf("auro-get %s\n", AURO_VERSION);
      return kExitOk;
    }
    if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else if (arg.rfind("-limit:", 0) == 0) {
      if (!ParseNumber(argv[i] + 7, limitKb)) return UsageError("-limit: needs a number of KiB per second");
    } else if (arg.rfind("-conn:", 0) == 0) {
      if (!ParseNumber(argv[i] + 6, connections) || connections == 0 || connections > 16)
        return UsageError("-conn: needs a number from 1 to 16");
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::string problem = "unknown option '" + arg + "'";
      const std::string hint = platform::ClosestWord(arg.substr(0, arg.find(':') + 1), known);
      if (!hint.empty()) problem += "; did you mean '" + hint + "'?";
      return UsageError(problem);
    } else if (address.empty()) {
      address = arg;
    } else if (target.empty()) {
      target = arg;
    } else {
      return UsageError("one address and one target only");
    }
  }
  if (address.empty() || target.empty()) return UsageError("an address and a target are needed");
  // The engine would make every missing folder of the target; only a folder
  // the user has made is used.
  if (!IsFolder(FolderOf(target))) return UsageError("the folder " + FolderOf(target) + " does not exist");

  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  const char* tmp = std::getenv("TMPDIR");
  std::string logFolder = std::string(tmp && *tmp ? tmp : "/tmp") + "/auro-get-log/";
  platform::CreateDirectories(logFolder);
  P2SP_SetOption(P2SP_OPT_LOGPATH, logFolder.data(), static_cast<int>(logFolder.size()));
  P2SP_CONFIG_INFO config{0, limitKb * 1024, 0};
  P2SP_SetConfigInfo(&config);
  P2SP_ENGINE_TUNING tuning = P2SP_GetEngineTuning();
  tuning.connectionCount = connections;
  if (const char* v = std::getenv("AURO_GET_SYNC_MS")) tuning.syncIntervalMs = static_cast<uint32_t>(std::atoi(v));
  if (const char* v = std::getenv("AURO_GET_RUN_BLOCKS")) tuning.maxRunBlocks = static_cast<uint32_t>(std::atoi(v));
  if (const char* v = std::getenv("AURO_GET_PLAN_PERCENT")) tuning.planPercent = static_cast<uint32_t>(std::atoi(v));
  if (const char* v = std::getenv("AURO_GET_PROBE_BLOCKS")) tuning.probeRunBlocks = static_cast<uint32_t>(std::atoi(v));
  P2SP_SetEngineTuning(&tuning);
  if (P2SP_Init(0) != 0) {
    std::fprintf(stderr, "auro-get: the engine did not start (log: %s)\n", logFolder.c_str());
    return kExitFailed;
  }
  uint32_t id = P2SP_CreateTask(0, address.c_str(), target.c_str());
  if (id == 0 || P2SP_StartTask(id) != 1) {
    std::fprintf(stderr, "auro-get: the task could not be created (log: %s)\n", logFolder.c_str());
    P2SP_Uninit();
    return kExitFailed;
  }

  platform::LiveLine live(stdout);
  const bool drawLive = !quiet && live.IsTerminal();
  const bool printPlain = !quiet && !live.IsTerminal();
  const uint64_t startTick = platform::TickCount64();
  uint64_t nextPlain = startTick + 1000, nextLive = startTick, nextSample = startTick;
  RateWindow rate;
  int result = kExitFailed;
  uint64_t knownSize = 0;  // the last report that knew the size
  P2SP_TASK_INFO info{};
  for (;;) {
    usleep(10000);
    info = P2SP_TASK_INFO{};
    info.capacity = sizeof info;
    if (!P2SP_QueryTaskInfo(id, &info)) break;
    const uint64_t now = platform::TickCount64();
    if (info.fileSize) knownSize = info.fileSize;
    if (g_stop.load()) {
      P2SP_StopTask(id);
      live.Clear();
      std::printf("stopped at %s/%s\n", platform::FormatBytes(info.downloaded).c_str(),
                  info.fileSize ? platform::FormatBytes(info.fileSize).c_str() : "?");
      result = kExitInterrupted;
      break;
    }
    if (info.stateCode == P2SP_STATE_ACTIVE && info.endCode != P2SP_END_RUNNING) {
      live.Clear();
      if (info.endCode == P2SP_END_SUCCESS) {
        result = kExitOk;
      } else {
        std::printf("failed: result code %s (log: %s)\n", P2SPResultText(info.errorCode).c_str(), logFolder.c_str());
        result = kExitFailed;
      }
      break;
    }
    // The bytes a resume starts with are not speed: samples begin once the
    // size is known.
    if (info.fileSize && now >= nextSample) {
      rate.Add(now, info.downloaded);
      nextSample = now + 200;
    }
    if (drawLive && now >= nextLive) {
      live.Show(ProgressLine(info, rate.BytesPerSecond()));
      nextLive = now + 200;
    }
    if (printPlain && now >= nextPlain) {
      std::printf("%s  fetched[%llu]\n", ProgressLine(info, rate.BytesPerSecond()).c_str(),
                  static_cast<unsigned long long>(P2SP_FetchedBytes()));
      std::fflush(stdout);
      nextPlain += 1000;
      if (nextPlain < now) nextPlain = now + 1000;
    }
  }
  const uint64_t elapsed = platform::TickCount64() - startTick;
  if (result == kExitOk) {
    // The finished file itself tells its size best.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) knownSize = static_cast<uint64_t>(st.st_size);
    std::printf("done: %llu bytes (%s) in %.2f s\n", static_cast<unsigned long long>(knownSize),
                platform::FormatBytes(knownSize).c_str(), double(elapsed) / 1000.0);
  }
  P2SP_DeleteTask(id);
  P2SP_Uninit();
  std::printf("fetched[%llu]\n", static_cast<unsigned long long>(P2SP_FetchedBytes()));
  return result;
}
