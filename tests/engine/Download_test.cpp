// Downloads through the P2SP_ functions against the misbehaving test origin.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/BlockInfo.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/support/HttpTestOrigin.h"

namespace {

using enginetest::EngineTest;
using enginetest::FastTuning;
using enginetest::RandomBody;
using testsupport::HttpTestOrigin;
using testsupport::OriginFault;
using testsupport::ReadFile;

constexpr size_t kBlock = engine::kBlockSize;
constexpr size_t kNineBlocks = 2 * 1024 * 1024 + 12345;  // 8 full blocks and a short one

std::string PDown(const HttpTestOrigin& origin, const std::string& extra = "") {
  return "pdown://" + origin.Url() + extra;
}

// The length probe asks for the first 2 MiB; every request then ends where
// it should, so the origin sends each byte of the file once and no more.
struct SizeCase {
  const char* name;
  size_t size;
  bool extended;          // pdown:// (3 connections) or a plain address (1)
  bool probeCarriesBody;  // below 2 MiB: no temporary file
  size_t maxRequests;     // how runs are planned depends on the speeds seen
};

TEST_F(EngineTest, DownloadsWholeFilesOfEverySize) {
  StartEngine();
  const SizeCase cases[] = {
      {"empty", 0, false, true, 1},
      {"1000 bytes", 1000, false, true, 1},
      {"2 MiB - 1", 2097151, true, true, 1},
      {"exactly 2 MiB", 2097152, true, false, 1},
      {"2 MiB + 12345, three connections", kNineBlocks, true, false, 2},
      {"2 MiB + 12345, one connection", kNineBlocks, false, false, 2},
      // Connections that run unevenly (a busy machine) hand a tail over once
      // or twice; the bytes served stay exactly the file's.
      {"6 MiB, three connections", 24 * kBlock, true, false, 6},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = RandomBody(c.size, static_cast<uint32_t>(++n));
    HttpTestOrigin origin(body);
    std::string target = dir_ / ("sub/dir/file" + std::to_string(n) + ".bin");
    uint64_t fetchedBefore = P2SP_FetchedBytes();
    P2SP_TASK_INFO info = Download(c.extended ? PDown(origin) : origin.Url(), target);
    EXPECT_EQ(P2SP_FetchedBytes() - fetchedBefore, c.size);  // every byte taken in once
    EXPECT_EQ(info.endCode, P2SP_END_SUCCESS);
    EXPECT_EQ(info.errorCode, 0u);
    EXPECT_EQ(ReadFile(target), body);
    EXPECT_FALSE(std::filesystem::exists(target + ".p2p"));
    auto requests = origin.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_LE(requests.size(), c.maxRequests);
    EXPECT_TRUE(requests[0].ranged);
    EXPECT_EQ(requests[0].start, 0u);
    for (const auto& r : requests) EXPECT_TRUE(r.finished);
    EXPECT_EQ(origin.BytesServed(), c.size);
    if (!c.probeCarriesBody) {
      EXPECT_EQ(info.fileSize, c.size);
    }
  }
}

TEST_F(EngineTest, ReplacesAReadOnlyTarget) {
  StartEngine();
  std::string body = RandomBody(kNineBlocks, 7);
  HttpTestOrigin origin(body);
  std::string target = dir_ / "game.zip";
  testsupport::WriteFile(target, "old");
  ::chmod(target.c_str(), 0444);
  EXPECT_EQ(Download(PDown(origin), target).endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(ReadFile(target), body);
}

struct FailureCase {
  const char* name;
  OriginFault fault;
  bool plainAddress;     // one connection
  std::string suffix;    // appended to the pdown address
  uint32_t expected;
  bool spareProbe;       // the fault leaves the length probe alone
};

// A fault that changes nothing, for the length probe only (a ranged request
// from byte 0), so that the faults after it meet the runs that follow.
constexpr OriginFault kProbeAnsweredWell{.kind = OriginFault::kNone, .count = 1, .onlyStart = 0};

TEST_F(EngineTest, FailuresEndWithTheirResultCodes) {
  P2SP_ENGINE_TUNING tuning = FastTuning();
  tuning.maxRunBlocks = 4;
  StartEngine(tuning);
  const FailureCase cases[] = {
      {"probe answered 404", {.kind = OriginFault::kStatus, .status = 404, .onlyStart = 0}, false, "",
       P2SP_RESULT_LENGTH_PROBE, false},
      {"probe without Content-Length", {.kind = OriginFault::kNoLength, .onlyStart = 0}, false, "",
       P2SP_RESULT_LENGTH_PROBE, false},
      {"probe with a wrong Content-Length", {.kind = OriginFault::kWrongLength, .onlyStart = 0}, false, "",
       P2SP_RESULT_LENGTH_PROBE, false},
      {"ranged request answered 500", {.kind = OriginFault::kStatus, .status = 500, .rangedOnly = true}, true, "",
       P2SP_RESULT_NO_CONNECTION, true},
      {"ranged request with a wrong Content-Length", {.kind = OriginFault::kWrongLength, .rangedOnly = true}, false,
       "", P2SP_RESULT_NO_CONNECTION, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestOrigin origin(RandomBody(kNineBlocks, 3));
    if (c.spareProbe) origin.AddFault(kProbeAnsweredWell);
    origin.AddFault(c.fault);
    std::string target = dir_ / ("f" + std::to_string(++n));
    P2SP_TASK_INFO info = Download(c.plainAddress ? origin.Url() : PDown(origin, c.suffix), target);
    EXPECT_EQ(info.endCode, P2SP_END_FAILED);
    EXPECT_EQ(info.errorCode, c.expected);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

// "b2" is a provisional size: the probe's length replaces it.
TEST_F(EngineTest, ProbeLengthWinsOverTheAddressSize) {
  StartEngine();
  std::string body = RandomBody(kNineBlocks, 53);
  HttpTestOrigin origin(body);
  std::string target = dir_ / "b2.bin";
  P2SP_TASK_INFO info = Download(PDown(origin, "|b2=123"), target);
  EXPECT_EQ(info.endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(info.fileSize, kNineBlocks);
  EXPECT_EQ(ReadFile(target), body);
  EXPECT_TRUE(LogContains("文件大小不匹配 配置大小[123]"));
}

TEST_F(EngineTest, RefusedConnectionsFailTheProbe) {
  StartEngine();
  HttpTestOrigin origin(RandomBody(1000));
  origin.CloseListener();
  P2SP_TASK_INFO info = Download(origin.Url(), dir_ / "x");
  EXPECT_EQ(info.errorCode, P2SP_RESULT_LENGTH_PROBE);
  EXPECT_TRUE(LogContains("GetHttpConnection Failed"));
}

TEST_F(EngineTest, AddressWithoutPathIsRefused) {
  StartEngine();
  EXPECT_EQ(Download("HTTP://127.0.0.1", dir_ / "x").errorCode, P2SP_RESULT_BAD_ADDRESS);
  EXPECT_EQ(Download("pdown://HTTP://127.0.0.1:0/x", dir_ / "y").errorCode, P2SP_RESULT_BAD_ADDRESS);
}

TEST_F(EngineTest, FinishedFileThatCannotTakeItsNameFailsWith500) {
  StartEngine();
  HttpTestOrigin origin(RandomBody(kNineBlocks));
  std::string target = dir_ / "taken";
  std::filesystem::create_directories(target + "/inside");
  uint64_t before = P2SP_FetchedBytes();
  EXPECT_EQ(Download(PDown(origin), target).errorCode, P2SP_RESULT_WRITE);
  HttpTestOrigin small(RandomBody(1000));
  EXPECT_EQ(Download(small.Url(), target).errorCode, P2SP_RESULT_WRITE);
  // Found before the first byte, not after the whole download.
  EXPECT_EQ(P2SP_FetchedBytes(), before);
  EXPECT_EQ(origin.RequestCount() + small.RequestCount(), 0u);
}

TEST_F(EngineTest, ShortAndStalledBlocksAreFetchedAgain) {
  StartEngine();
  std::string body = RandomBody(kNineBlocks, 5);
  HttpTestOrigin origin(body);
  origin.AddFault({.kind = OriginFault::kCloseEarly, .afterBytes = 1000, .rangedOnly = true, .count = 1});
  origin.AddFault({.kind = OriginFault::kStall, .afterBytes = 1000, .rangedOnly = true, .count = 1});
  std::string target = dir_ / "f";
  EXPECT_EQ(Download(PDown(origin), target).endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(ReadFile(target), body);
  EXPECT_TRUE(LogContains("ErrorCode[103]"));
  EXPECT_TRUE(LogContains("ErrorCode[105]"));
}

// A run cut short marks only its completed blocks done; the connection then
// meets 500 and dies, leaving the ".p2p" file for inspection.
struct CutCase {
  const char* name;
  OriginFault fault;
  std::vector<uint32_t> done;
};

TEST_F(EngineTest, RunCutShortMarksOnlyCompletedBlocksDone) {
  P2SP_ENGINE_TUNING tuning = FastTuning();
  tuning.maxRunBlocks = 4;
  StartEngine(tuning);
  const size_t size = 16 * kBlock + 12345;
  constexpr uint64_t kSecondRun = 8 * kBlock;
  const std::vector<uint32_t> probeRunAndTwo = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The first answer (the length probe's, carrying blocks 1 to 8) or the
  // first run after it (blocks 9 to 12) misbehaves.
  const CutCase cases[] = {
      {"first answer closed early",
       {.kind = OriginFault::kCloseEarly, .afterBytes = 2 * kBlock + 5000, .count = 1, .onlyStart = 0},
       {1, 2}},
      {"first answer stalled",
       {.kind = OriginFault::kStall, .afterBytes = 2 * kBlock + 5000, .count = 1, .onlyStart = 0},
       {1, 2}},
      {"ranged answer closed early",
       {.kind = OriginFault::kCloseEarly, .afterBytes = 2 * kBlock + 5000, .count = 1, .onlyStart = kSecondRun},
       probeRunAndTwo},
      {"ranged answer stalled",
       {.kind = OriginFault::kStall, .afterBytes = 2 * kBlock + 5000, .count = 1, .onlyStart = kSecondRun},
       probeRunAndTwo},
      {"200 for a range", {.kind = OriginFault::kFullBodyForRange, .count = 1, .onlyStart = kSecondRun},
       {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = RandomBody(size, 11);
    HttpTestOrigin origin(body);
    origin.AddFault(c.fault);
    origin.AddFault(kProbeAnsweredWell);
    origin.AddFault({.kind = OriginFault::kStatus, .status = 500, .rangedOnly = true});
    std::string target = dir_ / ("cut" + std::to_string(++n));
    P2SP_TASK_INFO info = Download(origin.Url(), target);
    origin.ReleaseStalls();
    EXPECT_EQ(info.errorCode, P2SP_RESULT_NO_CONNECTION);
    engine::FileIndexInfo index;
    ASSERT_TRUE(enginetest::ReadIndex(target + ".p2p", size, index));
    std::vector<uint32_t> done;
    for (uint32_t id = 1; id <= index.blockCount(); ++id)
      if (index.state(id) == engine::FileIndexInfo::kDone) done.push_back(id);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(index.state(0), engine::FileIndexInfo::kFree);  // the probe's block is never stored as done
    std::string data = ReadFile(target + ".p2p");
    for (uint32_t id : done) EXPECT_EQ(data.substr((id - 1) * kBlock, kBlock), body.substr((id - 1) * kBlock, kBlock));
  }
}

TEST_F(EngineTest, ResumeKeepsDoneBlocksAndFetchesTheRest) {
  P2SP_ENGINE_TUNING tuning = FastTuning();
  tuning.maxRunBlocks = 4;
  StartEngine(tuning);
  std::string body = RandomBody(kNineBlocks, 13);
  std::string target = dir_ / "resume.bin";
  {
    HttpTestOrigin origin(body);
    origin.AddFault({.kind = OriginFault::kCloseEarly, .afterBytes = 3 * kBlock + 7, .count = 1, .onlyStart = 0});
    origin.AddFault({.kind = OriginFault::kStatus, .status = 500, .rangedOnly = true});
    ASSERT_EQ(Download(origin.Url(), target).errorCode, P2SP_RESULT_NO_CONNECTION);
  }
  HttpTestOrigin origin(body);
  // The length probe is answered late: periodic commits come first and must
  // leave the earlier run's file alone.
  origin.AddFault({.kind = OriginFault::kLateHead, .count = 1, .onlyStart = 0, .delayMs = 500});
  uint64_t fetchedBefore = P2SP_FetchedBytes();
  P2SP_TASK_INFO info = Download(PDown(origin), target);
  EXPECT_EQ(P2SP_FetchedBytes() - fetchedBefore, kNineBlocks - 3 * kBlock);
  ASSERT_EQ(info.endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(ReadFile(target), body);
  bool sawBlock4 = false;
  auto requests = origin.Requests();
  ASSERT_FALSE(requests.empty());
  // A resumed download's length probe asks for one byte only.
  EXPECT_TRUE(requests[0].ranged);
  EXPECT_EQ(requests[0].end, 0u);
  for (size_t i = 1; i < requests.size(); ++i)
    if (const auto& r = requests[i]; r.ranged) {
      EXPECT_GE(r.start, 3 * kBlock);  // the three done blocks are not asked again
      sawBlock4 = sawBlock4 || r.start == 3 * kBlock;
    }
  EXPECT_TRUE(sawBlock4);
}

TEST_F(EngineTest, UnusableTemporaryFileIsReplaced) {
  P2SP_ENGINE_TUNING tuning = FastTuning();
  tuning.maxRunBlocks = 4;
  StartEngine(tuning);
  struct Damage {
    const char* name;
    size_t newSize;    // 0 = same size, the index damaged
  };
  const Damage cases[] = {{"index with a bad CRC", 0}, {"index for another size", kNineBlocks + kBlock}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = RandomBody(kNineBlocks, 17);
    std::string target = dir_ / ("damaged" + std::to_string(++n));
    {
      HttpTestOrigin origin(body);
      origin.AddFault({.kind = OriginFault::kCloseEarly, .afterBytes = 2 * kBlock + 7, .count = 1, .onlyStart = 0});
      origin.AddFault({.kind = OriginFault::kStatus, .status = 500, .rangedOnly = true});
      ASSERT_EQ(Download(origin.Url(), target).errorCode, P2SP_RESULT_NO_CONNECTION);
    }
    if (c.newSize == 0) {
      std::string p2p = ReadFile(target + ".p2p");
      p2p[kNineBlocks + 1000] ^= 0x5A;  // a reserved byte: only the CRC notices
      testsupport::WriteFile(target + ".p2p", p2p);
    } else {
      body = RandomBody(c.newSize, 19);
    }
    HttpTestOrigin origin(body);
    uint64_t fetchedBefore = P2SP_FetchedBytes();
    ASSERT_EQ(Download(PDown(origin), target).endCode, P2SP_END_SUCCESS);
    EXPECT_EQ(ReadFile(target), body);
    EXPECT_EQ(P2SP_FetchedBytes() - fetchedBefore, body.size());  // nothing was kept
  }
}

// When the free blocks run out, idle connections take over blocks that a
// connection far slower than they are has not begun, instead of leaving the
// end of the download to it.
TEST_F(EngineTest, TailIsSharedWithIdleConnections) {
  StartEngine();
  std::string body = RandomBody(kNineBlocks, 23);
  HttpTestOrigin origin(body);
  // Only the first answer is slow: the length probe's, which carries the
  // first run of eight blocks.
  origin.AddFault({.kind = OriginFault::kSlow, .bytesPerSecond = 200 * 1024, .count = 1, .onlyStart = 0});
  std::string target = dir_ / "tail.bin";
  ASSERT_EQ(Download(PDown(origin), target).endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(ReadFile(target), body);
  auto requests = origin.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(requests[0].ranged);
  // The slow answer did not carry its whole run: the blocks it had not begun
  // moved to the idle connections.
  EXPECT_LT(requests[0].bytesSent, 8 * kBlock);
  EXPECT_TRUE(LogContains("块数据下载结束BLOCKID[3]ErrorCode[0]"));
}

TEST_F(EngineTest, DownloadLimitIsSharedAmongRunningTasks) {
  StartEngine(FastTuning(), 300000);
  HttpTestOrigin a(RandomBody(kNineBlocks, 1)), b(RandomBody(kNineBlocks, 2));
  a.SetRate(400 * 1024);
  b.SetRate(400 * 1024);
  uint32_t ida = P2SP_CreateTask(0, PDown(a).c_str(), (dir_ / "a").c_str());
  uint32_t idb = P2SP_CreateTask(0, PDown(b).c_str(), (dir_ / "b").c_str());
  P2SP_StartTask(ida);
  P2SP_StartTask(idb);
  EXPECT_TRUE(LogContains("setDownloadLimiteTASKID[" + std::to_string(ida) + "] RATE[150000]"));
  EXPECT_TRUE(LogContains("setDownloadLimiteTASKID[" + std::to_string(idb) + "] RATE[150000]"));
  P2SP_StopTask(ida);
  P2SP_StopTask(idb);
}

TEST_F(EngineTest, StartingARunningTaskChangesNothing) {
  StartEngine();
  HttpTestOrigin origin(RandomBody(kNineBlocks));
  origin.SetRate(512 * 1024);
  uint32_t id = P2SP_CreateTask(0, PDown(origin).c_str(), (dir_ / "x").c_str());
  ASSERT_EQ(P2SP_StartTask(id), 1);
  EXPECT_EQ(P2SP_StartTask(id), 1);
  EXPECT_TRUE(LogContains("startTask 状态不对[1]"));
  EXPECT_EQ(P2SP_StopTask(id), 1);
  EXPECT_EQ(Query(id).stateCode, P2SP_STATE_STOPPED);
}

}  // namespace
