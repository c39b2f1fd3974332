/*
 * Tests the engine's task registry through the public P2SP calls. It checks that an address maps
 * to one task until that task is deleted, that two addresses with the same CRC-32 still get
 * separate tasks, and that a report copies only the capacity its caller names. It also covers how
 * a task record averages its speed samples and, in a freshly spawned child process, that the first
 * task id is 100.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <unordered_map>

#include "engine/TaskManager.h"
#include "tests/engine/EngineTestUtil.h"
#include "platform/Text.h"

namespace {

using enginetest::EngineTest;

// CRC-32 from zlib over the address's UTF-16LE bytes, so the collision search below compares
// checksums of those bytes rather than of the UTF-8 text.
uint32_t AddressCrc(const std::string& address) {
  std::string bytes = platform::Utf8ToUtf16LeBytes(address);
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

TEST_F(EngineTest, SameAddressSameTaskOtherAddressOtherTask) {
  StartEngine();
  uint32_t a = P2SP_CreateTask(0, "HTTP://127.0.0.1:1/a", (dir_ / "a").c_str());
  // The same address returns the existing task's id even with a different target, and that task
  // keeps its first path.
  uint32_t again = P2SP_CreateTask(0, "HTTP://127.0.0.1:1/a", (dir_ / "other").c_str());
  EXPECT_EQ(again, a);
  P2SP_TASK_INFO info = Query(a);
  EXPECT_EQ(platform::Utf16ToUtf8(info.localPath), dir_ / "a");  // the new path is not used
  uint32_t b = P2SP_CreateTask(0, "HTTP://127.0.0.1:1/b", (dir_ / "b").c_str());
  EXPECT_NE(b, a);
  // Deleting returns 1 once and 0 for an id that no longer exists; the address is then free, so
  // the next create gets a new id.
  EXPECT_EQ(P2SP_DeleteTask(a), 1);
  EXPECT_EQ(P2SP_DeleteTask(a), 0);
  uint32_t fresh = P2SP_CreateTask(0, "HTTP://127.0.0.1:1/a", (dir_ / "a").c_str());
  EXPECT_NE(fresh, a);
  // An id that was never issued gives 0 from query, start and stop alike.
  EXPECT_EQ(P2SP_QueryTaskInfo(9999999, &info), 0);
  EXPECT_EQ(P2SP_StartTask(9999999), 0);
  EXPECT_EQ(P2SP_StopTask(9999999), 0);
}

TEST_F(EngineTest, AddressesWithTheSameChecksumStayApart) {
  StartEngine();
  // Find two addresses with one CRC-32 (a birthday search over a few 10^5).
  std::unordered_map<uint32_t, std::string> seen;
  std::string first, second;
  // With 2^32 possible checksums, a repeat is expected after roughly 82,000 addresses, well under
  // the 2,000,000 cap; the loop stops as soon as one is found.
  for (int i = 0; i < 2000000 && second.empty(); ++i) {
    uint64_t x = static_cast<uint64_t>(i) + 0x9E3779B97F4A7C15ull;  // splitmix64
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(x));
    std::string address = std::string("HTTP://127.0.0.1:1/") + name;
    auto [it, inserted] = seen.emplace(AddressCrc(address), address);
    // emplace keeps the entry already stored, so a failed insert leaves the earlier address in
    // it->second to pair with the current one.
    if (!inserted) {
      first = it->second;
      second = address;
    }
  }
  ASSERT_FALSE(second.empty());
  ASSERT_EQ(AddressCrc(first), AddressCrc(second));
  uint32_t a = P2SP_CreateTask(0, first.c_str(), (dir_ / "a").c_str());
  uint32_t b = P2SP_CreateTask(0, second.c_str(), (dir_ / "b").c_str());
  // Both tasks must be created (id 0 would mean failure) and must not be merged because their
  // checksums match.
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, a);
}

TEST_F(EngineTest, ReportCopiesOnlyTheCallersCapacity) {
  StartEngine();
  std::string target = dir_ / "game.zip";
  uint32_t id = P2SP_CreateTask(0, "HTTP://127.0.0.1:1/game.zip", target.c_str());
  // The buffer is filled with 0xAB and its first four bytes set to a capacity of 100, so any byte
  // the query writes past offset 100 would show up in the check at the end.
  uint8_t buffer[600];
  std::memset(buffer, 0xAB, sizeof buffer);
  uint32_t capacity = 100;
  std::memcpy(buffer, &capacity, 4);
  ASSERT_EQ(P2SP_QueryTaskInfo(id, reinterpret_cast<P2SP_TASK_INFO*>(buffer)), 1);
  uint32_t out = 1, taskId = 0;
  std::memcpy(&out, buffer, 4);
  std::memcpy(&taskId, buffer + 4, 4);
  // In the copy, the capacity word comes back as 0 and the task id follows it at offset 4.
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(taskId, id);
  for (size_t i = 100; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xAB) << i;

  P2SP_TASK_INFO info = Query(id);
  EXPECT_EQ(info.capacity, 0u);
  EXPECT_EQ(info.stateCode, P2SP_STATE_CREATED);
  EXPECT_EQ(info.endCode, P2SP_END_RUNNING);
  EXPECT_EQ(platform::Utf16ToUtf8(info.localPath), target);
  // Stopping a task that was created but never started succeeds and moves it to the stopped state.
  EXPECT_EQ(P2SP_StopTask(id), 1);
  EXPECT_EQ(Query(id).stateCode, P2SP_STATE_STOPPED);
}

TEST(TaskRecord, AverageSpeedIsTheMeanOfNonZeroSamples) {
  engine::CTaskInfo record(1, "a", "b", nullptr);
  uint32_t tick = record.sampleTick;
  uint64_t downloaded = 0;
  // Each of the 20 samples is 1000 bytes over 1000 ms, or 1000 B/s; the 21st adds no bytes, so its
  // sample is 0.
  for (int i = 0; i < 20; ++i) {
    tick += 1000;
    downloaded += 1000;
    record.onProgress(downloaded, 1, tick);
  }
  tick += 1000;
  record.onProgress(downloaded, 1, tick);  // a sample of 0
  P2SP_TASK_INFO info{};
  record.fill(info, record.speedTick + 1);
  // The zero sample is left out of the mean: 20 samples of 1000 average to 1000, where counting it
  // would give 20000 / 21, about 952.
  EXPECT_EQ(info.averageSpeed, 1000u);
  // Queried again within the same millisecond: 0.
  record.fill(info, record.speedTick);
  EXPECT_EQ(info.averageSpeed, 0u);
}

// The first task id of a process is 100: checked in a fresh child process.
TEST(TaskIds, FirstIdOfAProcessIs100) {
  // The child branch runs only when the variable below is set; a fresh process has created no task
  // before, so its first id can be checked.
  if (std::getenv("AURO_ENGINE_FIRST_ID_CHILD")) {
    testsupport::TempDir dir;
    std::string logFolder = dir.path() + "/";
    P2SP_SetOption(P2SP_OPT_LOGPATH, logFolder.data(), static_cast<int>(logFolder.size()));
    ASSERT_EQ(P2SP_Init(0), 0);
    uint32_t id = P2SP_CreateTask(0, "HTTP://127.0.0.1:1/x", (dir / "x").c_str());
    P2SP_Uninit();
    // The assertion comes after P2SP_Uninit so the engine is shut down even when the id is wrong.
    ASSERT_EQ(id, 100u);
    return;
  }
  std::vector<std::string> env;
  // The child gets this process's environment plus the marker variable, ending with the null that
  // posix_spawn expects.
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back("AURO_ENGINE_FIRST_ID_CHILD=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The filter makes the child run only this test, taking the branch above.
  std::string filter = "--gtest_filter=TaskIds.FirstIdOfAProcessIs100";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A zero exit means the child's gtest run passed, because gtest exits non-zero when any
  // assertion fails.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
