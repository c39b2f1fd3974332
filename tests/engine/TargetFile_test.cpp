// The task's temporary file and target: held by one task only, never reached
// through a link, checked before the first byte, and never lost at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/BlockInfo.h"
#include "platform/UniqueFd.h"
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
constexpr size_t kNineBlocks = 2 * 1024 * 1024 + 12345;

mode_t ModeOf(const std::string& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST_F(EngineTest, SecondTaskOnALockedTargetIsRefusedAndDeletesNothing) {
  StartEngine();
  std::string body = RandomBody(kNineBlocks, 31);
  HttpTestOrigin origin(body);
  std::string target = dir_ / "game.zip";
  // Another program holds the temporary file with its lock.
  testsupport::WriteFile(target + ".p2p", "someone else's");
  platform::UniqueFd other(::open((target + ".p2p").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  testsupport::WriteFile(target, "finished by someone else");

  P2SP_TASK_INFO info = Download(origin.Url(), target);
  EXPECT_EQ(info.errorCode, P2SP_RESULT_TEMP_FILE);
  EXPECT_EQ(origin.RequestCount(), 0u);  // refused before the first request
  EXPECT_EQ(ReadFile(target + ".p2p"), "someone else's");
  EXPECT_EQ(ReadFile(target), "finished by someone else");
  EXPECT_TRUE(LogContains("temporary file is in use by another task"));
}

TEST_F(EngineTest, TwoTasksOnOneTargetLeaveOneGoodFile) {
  StartEngine();
  std::string body = RandomBody(kNineBlocks, 37);
  HttpTestOrigin origin(body);
  origin.SetRate(1024 * 1024);
  std::string target = dir_ / "game.zip";
  // Two addresses (so two tasks) for one target.
  uint32_t first = P2SP_CreateTask(0, origin.Url("/a").c_str(), target.c_str());
  uint32_t second = P2SP_CreateTask(0, origin.Url("/b").c_str(), target.c_str());
  ASSERT_NE(first, second);
  P2SP_StartTask(first);
  ASSERT_TRUE(LogContains("initFileMananger Result[0]"));
  P2SP_StartTask(second);
  P2SP_TASK_INFO b = WaitForEnd(second);
  P2SP_TASK_INFO a = WaitForEnd(first);
  EXPECT_EQ(b.errorCode, P2SP_RESULT_TEMP_FILE);
  EXPECT_EQ(a.endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(ReadFile(target), body);
  P2SP_DeleteTask(first);
  P2SP_DeleteTask(second);
}

struct LinkCase {
  const char* name;
  std::string linkName;  // made a link to the victim
};

TEST_F(EngineTest, LinksAreNeverFollowed) {
  StartEngine();
  const LinkCase cases[] = {{"temporary file", "game.zip.p2p"}, {"target", "game.zip"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = dir_ / ("links" + std::to_string(++n));
    std::filesystem::create_directories(folder);
    std::string victim = folder + "/victim";
    testsupport::WriteFile(victim, "precious");
    ::chmod(victim.c_str(), 0400);
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/" + c.linkName).c_str()), 0);
    HttpTestOrigin origin(RandomBody(kNineBlocks, 41));
    P2SP_TASK_INFO info = Download(origin.Url(), folder + "/game.zip");
    EXPECT_EQ(info.endCode, P2SP_END_FAILED);
    EXPECT_EQ(info.errorCode, P2SP_RESULT_TEMP_FILE);
    EXPECT_EQ(origin.RequestCount(), 0u);
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(ModeOf(victim), 0400u);
  }
}

// The finished file cannot take its name (the name became a folder while it
// downloaded): the task fails, but the temporary file keeps every block, so
// the next start fetches nothing.
TEST_F(EngineTest, FailedRenameKeepsTheDownload) {
  StartEngine();
  std::string body = RandomBody(kNineBlocks, 43);
  HttpTestOrigin origin(body);
  origin.SetRate(1024 * 1024);
  std::string target = dir_ / "game.zip";
  uint32_t id = P2SP_CreateTask(0, origin.Url().c_str(), target.c_str());
  P2SP_StartTask(id);
  ASSERT_TRUE(LogContains("initFileMananger Result[0]"));
  std::filesystem::create_directories(target + "/inside");
  P2SP_TASK_INFO info = WaitForEnd(id);
  P2SP_DeleteTask(id);
  ASSERT_EQ(info.errorCode, P2SP_RESULT_WRITE);
  engine::FileIndexInfo index;
  ASSERT_TRUE(enginetest::ReadIndex(target + ".p2p", kNineBlocks, index));
  EXPECT_TRUE(index.allDone());

  std::filesystem::remove_all(target);
  uint64_t before = P2SP_FetchedBytes();
  EXPECT_EQ(Download(origin.Url(), target).endCode, P2SP_END_SUCCESS);
  EXPECT_EQ(P2SP_FetchedBytes(), before);
  EXPECT_EQ(ReadFile(target), body);
  EXPECT_FALSE(std::filesystem::exists(target + ".p2p"));
}

// Blocks that have arrived when the task is stopped are written, not dropped.
TEST_F(EngineTest, StopWritesTheBlocksThatHaveArrived) {
  P2SP_ENGINE_TUNING tuning = FastTuning();
  tuning.receiveTimeoutMs = 30000;
  tuning.blockAllowanceMs = 30000;
  StartEngine(tuning);
  std::string body = RandomBody(kNineBlocks, 47);
  HttpTestOrigin origin(body);
  // One connection: the first answer gives four blocks and then holds; so
  // does every later one, at once.
  origin.AddFault({.kind = OriginFault::kStall, .afterBytes = 4 * kBlock, .count = 1, .onlyStart = 0});
  origin.AddFault({.kind = OriginFault::kStall, .afterBytes = 0, .rangedOnly = true});
  std::string target = dir_ / "game.zip";
  uint32_t id = P2SP_CreateTask(0, origin.Url().c_str(), target.c_str());
  P2SP_StartTask(id);
  // Bounded wait until the engine has taken in two blocks or more.
  uint64_t arrived = 0;
  for (int i = 0; i < 500 && arrived < 2 * kBlock; ++i) {
    arrived = Query(id).downloaded;
    if (arrived < 2 * kBlock) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(arrived, 2 * kBlock);
  P2SP_StopTask(id);
  P2SP_DeleteTask(id);
  ASSERT_TRUE(LogContains("TaskId[" + std::to_string(id) + "]stopTask"));
  ASSERT_TRUE(LogContains("releaseFileManager"));
  origin.ReleaseStalls();
  engine::FileIndexInfo index;
  bool read = false;
  for (int i = 0; i < 200 && !read; ++i) {
    read = enginetest::ReadIndex(target + ".p2p", kNineBlocks, index) &&
           index.state(1) == engine::FileIndexInfo::kDone;
    if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(read);
  // Every whole block counted before the stop is in the file.
  uint32_t done = 0;
  for (uint32_t b = 1; b <= index.blockCount(); ++b) done += index.state(b) == engine::FileIndexInfo::kDone;
  EXPECT_GE(done, arrived / kBlock - 1);
  EXPECT_EQ(index.state(0), engine::FileIndexInfo::kFree);  // the probe's block is never stored as done
  std::string data = ReadFile(target + ".p2p");
  for (uint32_t b = 1; b <= index.blockCount(); ++b) {
    if (index.state(b) == engine::FileIndexInfo::kDone) {
      EXPECT_EQ(data.substr((b - 1) * kBlock, kBlock), body.substr((b - 1) * kBlock, kBlock));
    }
  }
}

}  // namespace

// The index keeps the address for the record; a password in it stays out.
TEST_F(EngineTest, IndexKeepsTheAddressWithoutItsPassword) {
  StartEngine();
  std::string body = RandomBody(kNineBlocks, 53);
  HttpTestOrigin origin(body);
  origin.AddFault({.kind = OriginFault::kStall, .afterBytes = 2 * kBlock, .count = 1, .onlyStart = 0});
  origin.AddFault({.kind = OriginFault::kStall, .afterBytes = 0, .rangedOnly = true});
  std::string url = origin.Url();
  url.replace(url.find("://") + 3, 0, "player:secret@");
  std::string target = dir_ / "game.zip";
  uint32_t id = P2SP_CreateTask(0, url.c_str(), target.c_str());
  P2SP_StartTask(id);
  engine::FileIndexInfo index;
  bool stored = false;
  for (int i = 0; i < 500 && !stored; ++i) {
    stored = enginetest::ReadIndex(target + ".p2p", kNineBlocks, index);
    if (!stored) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  P2SP_StopTask(id);
  P2SP_DeleteTask(id);
  origin.ReleaseStalls();
  ASSERT_TRUE(stored);
  auto utf16 = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  std::string data = ReadFile(target + ".p2p");
  EXPECT_EQ(data.find(utf16("secret")), std::string::npos);
  EXPECT_NE(data.find(utf16("player:***@127.0.0.1")), std::string::npos);
}
