// Power cuts at every sync point of a real download (stopped, resumed and
// finished), an installation and the two SQLite stores: every crash state the
// file-system guarantees allow is materialised and checked (the right file,
// no block marked done with other bytes, nothing synced fetched again, no
// half-written file under its final name, no lost commit).
#include <gtest/gtest.h>

#include "tests/crash/CrashRun.h"

namespace {

crashtest::Programs Built() { return {AURO_FSRECORD_PATH, AURO_GET_PATH, AURO_CRASH_DRIVER_PATH}; }

// The download stopped half-way and resumed: every cut before the finish
// (the cut of the index and the rename) is checked.
TEST(CrashStates, DownloadAndResumeSurviveEveryCut) {
  crashtest::DownloadPlan plan;
  plan.finish = false;
  crashtest::Report report = crashtest::ExploreDownload(Built(), plan);
  EXPECT_GT(report.states, 10u);
  EXPECT_TRUE(report.faults.empty()) << crashtest::Describe(report);
  std::printf("download: %s\n", crashtest::Describe(report).c_str());
}

// The same download to its end: the last sync of the data, the rename, the
// folder sync and the cut of the index.
TEST(CrashStates, FinishSurvivesEveryCut) {
  crashtest::DownloadPlan plan;
  plan.onlyFinish = true;
  crashtest::Report report = crashtest::ExploreDownload(Built(), plan);
  EXPECT_GT(report.states, 3u);
  EXPECT_TRUE(report.faults.empty()) << crashtest::Describe(report);
  std::printf("finish: %s\n", crashtest::Describe(report).c_str());
}

TEST(CrashStates, InstallNeverLeavesAHalfFileUnderItsName) {
  crashtest::Report report = crashtest::ExploreInstall(Built(), {});
  EXPECT_GT(report.states, 6u);
  EXPECT_TRUE(report.faults.empty()) << crashtest::Describe(report);
  std::printf("install: %s\n", crashtest::Describe(report).c_str());
}

TEST(CrashStates, StoresKeepEveryCommit) {
  crashtest::Report report = crashtest::ExploreStores(Built(), {});
  EXPECT_GT(report.states, 8u);
  EXPECT_TRUE(report.faults.empty()) << crashtest::Describe(report);
  std::printf("stores: %s\n", crashtest::Describe(report).c_str());
}

}  // namespace
