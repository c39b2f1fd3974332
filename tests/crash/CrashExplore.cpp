// crash-explore: the full power-cut exploration (bench/crash-states.sh).
//   crash-explore RECORDER AURO_GET DRIVER [SIZE_MIB]
// Bigger download, torn writes and pairs of kept writes; every crash point.
#include <cstdio>
#include <cstdlib>

#include "tests/crash/CrashRun.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: crash-explore RECORDER AURO_GET DRIVER [SIZE_MIB]\n");
    return 2;
  }
  crashtest::Programs programs{argv[1], argv[2], argv[3]};
  crashtest::CrashOptions full{.torn = true, .pairs = true, .maxPoints = 0};
  crashtest::DownloadPlan download;
  download.size = static_cast<size_t>(argc > 4 ? std::atoi(argv[4]) : 16) * 1024 * 1024 + 4321;
  download.rate = 1024 * 1024;
  download.options = full;
  crashtest::InstallPlan install{.files = 24, .fileSize = 200 * 1024, .options = full};
  crashtest::StorePlan stores{.commits = 40, .options = full};
  int faults = 0;
  // Each line as soon as its workload is explored (they take minutes each).
  auto say = [&faults](const char* name, const crashtest::Report& report) {
    std::printf("%s: %s\n", name, crashtest::Describe(report).c_str());
    std::fflush(stdout);
    faults += static_cast<int>(report.faults.size());
  };
  say("download", crashtest::ExploreDownload(programs, download));
  say("install", crashtest::ExploreInstall(programs, install));
  say("stores", crashtest::ExploreStores(programs, stores));
  return faults ? 1 : 0;
}
