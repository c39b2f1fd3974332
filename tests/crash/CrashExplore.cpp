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
  for (auto& [name, report] : {std::pair{"download", crashtest::ExploreDownload(programs, download)},
                               std::pair{"install", crashtest::ExploreInstall(programs, install)},
                               std::pair{"stores", crashtest::ExploreStores(programs, stores)}}) {
    std::printf("%s: %s\n", name, crashtest::Describe(report).c_str());
    faults += static_cast<int>(report.faults.size());
  }
  return faults ? 1 : 0;
}
