// Retries against an origin that goes away for a while, and progress under
// a limit too low to fetch a block within its time allowance.
#include <gtest/gtest.h>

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
constexpr size_t kSize = 2 * 1024 * 1024 + 12345;

// The origin is away (refusing and dropping connections) for a while in the
// middle of the download: retried with growing pauses inside the outage
// window, the task finishes with nothing for the player to do.
TEST_F(EngineTest, ShortOutageIsSurvived) {
  P2SP_ENGINE_TUNING tuning = FastTuning();
  tuning.retryPauseMs = 50;
  tuning.backoffMaxMs = 400;
  tuning.outageWindowMs = 20000;
  tuning.maxRunBlocks = 2;
  StartEngine(tuning);
  std::string body = RandomBody(kSize, 61);
  HttpTestOrigin origin(body);
  origin.SetRate(2 * 1024 * 1024);
  std::string target = dir_ / "game.zip";
  uint32_t id = P2SP_CreateTask(0, ("pdown://" + origin.Url()).c_str(), target.c_str());
  P2SP_StartTask(id);
  ASSERT_TRUE(origin.WaitForBytesServed(2 * kBlock, 10000));
  origin.CloseListener();
  origin.DropConnections();
  // Long enough for every connection to meet the outage several times
  // (and more than five failed connects).
  ASSERT_TRUE(LogContains("GetHttpConnection Failed"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(origin.ReopenListener());
  P2SP_TASK_INFO info = WaitForEnd(id);
  P2SP_DeleteTask(id);
  EXPECT_EQ(info.endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(ReadFile(target), body);
}

// An origin that stays away longer than the outage window ends the task.
TEST_F(EngineTest, LongOutageEndsTheTask) {
  P2SP_ENGINE_TUNING tuning = FastTuning();
  tuning.maxRunBlocks = 2;
  StartEngine(tuning);
  HttpTestOrigin origin(RandomBody(kSize, 67));
  origin.SetRate(2 * 1024 * 1024);
  std::string target = dir_ / "game.zip";
  uint32_t id = P2SP_CreateTask(0, ("pdown://" + origin.Url()).c_str(), target.c_str());
  P2SP_StartTask(id);
  ASSERT_TRUE(origin.WaitForBytesServed(2 * kBlock, 10000));
  origin.CloseListener();
  origin.DropConnections();
  P2SP_TASK_INFO info = WaitForEnd(id);
  P2SP_DeleteTask(id);
  EXPECT_EQ(info.errorCode, P2SP_RESULT_NO_CONNECTION);
  EXPECT_FALSE(std::filesystem::exists(target));
  P2SP_TASK_CAUSE cause{};
  EXPECT_EQ(P2SP_QueryTaskCause(id, &cause), 0);  // deleted with its task
}

// A block takes longer than its allowance at this limit; bytes keep coming,
// so it is not abandoned and the download moves on.
TEST_F(EngineTest, LowLimitMakesSteadyProgress) {
  P2SP_ENGINE_TUNING tuning = FastTuning();
  tuning.blockAllowanceMs = 800;
  StartEngine(tuning, 200 * 1024);
  HttpTestOrigin origin(RandomBody(kSize, 71));
  std::string target = dir_ / "game.zip";
  uint32_t id = P2SP_CreateTask(0, origin.Url().c_str(), target.c_str());
  P2SP_StartTask(id);
  // Bounded wait for two blocks written (about 2.6 s at this limit).
  P2SP_TASK_INFO info{};
  for (int i = 0; i < 1000; ++i) {
    info = Query(id);
    if (info.downloaded >= 2 * kBlock || info.endCode != P2SP_END_RUNNING) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(info.downloaded, 2 * kBlock);
  EXPECT_EQ(info.endCode, P2SP_END_RUNNING);
  EXPECT_FALSE(LogContains("ErrorCode[105]", 0));
  P2SP_StopTask(id);
  P2SP_DeleteTask(id);
}

}  // namespace
