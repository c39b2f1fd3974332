// The engine report at a task's end, and a download killed with SIGKILL in
// the middle (auro-get as a child process) and resumed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/engine/EngineTestUtil.h"
#include "tests/support/HttpTestOrigin.h"

extern char** environ;

namespace {

using enginetest::EngineTest;
using enginetest::RandomBody;
using testsupport::HttpTestOrigin;
using testsupport::OriginFault;

constexpr size_t kBlock = 262144;

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

TEST_F(EngineTest, TaskSendsItsReportWhenItEnds) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  P2SP_ENGINE_TUNING tuning = enginetest::FastTuning();
  tuning.reportPort = ntohs(a.sin_port);
  std::strcpy(tuning.reportHost, "127.0.0.1");
  StartEngine(tuning);

  std::string body = RandomBody(2 * 1024 * 1024 + 1, 29);
  HttpTestOrigin origin(body);
  origin.AddFault({.kind = OriginFault::kStall, .afterBytes = 100, .rangedOnly = true, .count = 1});
  std::string address = "pdown://" + origin.Url();
  ASSERT_EQ(Download(address, dir_ / "r.bin").endCode, P2SP_END_SUCCESS);
  origin.ReleaseStalls();

  pollfd p{fd, POLLIN, 0};
  ASSERT_GT(::poll(&p, 1, 10000), 0);
  uint8_t d[2048];
  ssize_t n = ::recv(fd, d, sizeof d, 0);
  ::close(fd);
  ASSERT_EQ(n, 404);
  EXPECT_EQ(d[0], 0x94);
  EXPECT_EQ(d[1], 0x01);
  EXPECT_EQ(d[2], 0x04);
  EXPECT_EQ(d[3], 0x94);
  const uint8_t* r = d + 40;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 68)), address);
  EXPECT_EQ(Le32(r + 332), body.size());  // completed blocks
  EXPECT_EQ(Le32(r + 344), 1u);
  EXPECT_EQ(Le32(r + 360), 1u);           // one block ended with the time-out
}

class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& tmp, const std::string& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    env.push_back("TMPDIR=" + tmp);
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ok_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  bool ok() const { return ok_; }
  void Kill() { ::kill(pid_, SIGKILL); }
  // The exit status (-1 when it did not exit normally).
  int Wait() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      pid_ = 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return -1;
  }

 private:
  pid_t pid_ = 0;
  bool ok_ = false;
};

TEST_F(EngineTest, KilledDownloadResumesWithTheRightBytes) {
  const size_t size = 24 * kBlock + 777;
  std::string body = RandomBody(size, 31);
  std::string source = dir_ / "source.bin";
  testsupport::WriteFile(source, body);
  std::string target = dir_ / "game.bin";
  std::string tmp = dir_.path();
  HttpTestOrigin origin(body);
  origin.SetRate(100 * 1024);  // per connection: long enough to be killed in the middle, even when slowed down
  std::string address = "pdown://" + origin.Url();
  {
    Child first({AURO_GET_PATH, address, target}, tmp, dir_ / "first.txt");
    ASSERT_TRUE(first.ok());
    // Wait until the index on disk holds done blocks.
    engine::FileIndexInfo index;
    bool committed = false;
    for (int i = 0; i < 600 && !committed; ++i) {
      committed = enginetest::ReadIndex(target + ".p2p", size, index) && index.doneBytes() > 0;
      if (!committed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(committed) << testsupport::ReadFile(dir_ / "first.txt");
    first.Kill();
    EXPECT_EQ(first.Wait(), -1);
  }
  ASSERT_LT(origin.BytesServed(), size);
  engine::FileIndexInfo index;
  ASSERT_TRUE(enginetest::ReadIndex(target + ".p2p", size, index));
  uint64_t kept = index.doneBytes();
  EXPECT_GT(kept, 0u);

  origin.SetRate(0);
  Child second({AURO_GET_PATH, address, target}, tmp, dir_ / "second.txt");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(enginetest::Sha256(target), enginetest::Sha256(source));
  EXPECT_FALSE(std::filesystem::exists(target + ".p2p"));
  // The second run took in only what the index did not keep.
  std::string output = testsupport::ReadFile(dir_ / "second.txt");
  size_t at = output.rfind("fetched[");
  ASSERT_NE(at, std::string::npos) << output;
  EXPECT_EQ(std::stoull(output.substr(at + 8)), size - kept);
}

// A power cut between the rename of the finished file and the cut of its
// index leaves the target with the index after the data. With every block
// done the next run only makes the cut; otherwise the target is no file of a
// finished save, and the package is fetched again as usual.
TEST_F(EngineTest, AFinishCutShortIsCompletedWithoutFetching) {
  StartEngine();
  const size_t size = 9 * kBlock + 4321;
  const std::string body = RandomBody(size, 37);
  struct Case {
    const char* what;
    bool allDone;
    uint64_t tail;  // bytes of the index left after the data
    bool fetched;
  };
  const Case cases[] = {
      {"every block done, the whole index after the data", true, engine::FileIndexInfo::kSize, false},
      {"one block not done", false, engine::FileIndexInfo::kSize, true},
      {"the index cut short (the file is no finished save)", true, engine::FileIndexInfo::kSize - 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpTestOrigin origin(body);
    engine::FileIndexInfo index;
    index.reset(1700000000);
    index.setFileSize(size);
    for (uint32_t id = 1; id <= index.blockCount(); ++id)
      if (c.allDone || id != 3) index.markDone(id, 1700000000);
    const std::string target = dir_ / "cut.bin";
    testsupport::WriteFile(target, body + std::string(reinterpret_cast<const char*>(index.bytes()), c.tail));
    P2SP_TASK_INFO info = Download("pdown://" + origin.Url(), target);
    EXPECT_EQ(info.endCode, P2SP_END_SUCCESS);
    EXPECT_TRUE(testsupport::ReadFile(target) == body);
    EXPECT_FALSE(std::filesystem::exists(target + ".p2p"));
    EXPECT_EQ(origin.RequestCount() > 0, c.fetched);
  }
}

// Writes that keep failing (here: a file-size limit below the block offsets)
// end the task with 500; the failed blocks are never marked done.
TEST_F(EngineTest, BlocksThatCannotBeWrittenEndTheTaskWith500) {
  P2SP_ENGINE_TUNING tuning = enginetest::FastTuning();
  tuning.maxRunBlocks = 2;
  StartEngine(tuning);
  const size_t size = 12 * kBlock;
  std::string body = RandomBody(size, 37);
  std::string target = dir_ / "full.bin";
  HttpTestOrigin origin(body);
  {
    // A first run leaves the temporary file with block 1 done.
    HttpTestOrigin cut(body);
    cut.AddFault({.kind = OriginFault::kCloseEarly, .afterBytes = kBlock + 10, .count = 1, .onlyStart = 0});
    cut.AddFault({.kind = OriginFault::kStatus, .status = 500, .rangedOnly = true});
    ASSERT_EQ(Download(cut.Url(), target).errorCode, P2SP_RESULT_NO_CONNECTION);
  }
  std::string script = "ulimit -f 1024; trap '' XFSZ; exec \"$0\" \"$1\" \"$2\"";
  Child child({"/bin/bash", "-c", script, AURO_GET_PATH, origin.Url(), target}, dir_.path(), dir_ / "out.txt");
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_NE(testsupport::ReadFile(dir_ / "out.txt").find("result code 500"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(target));
  engine::FileIndexInfo index;
  ASSERT_TRUE(enginetest::ReadIndex(target + ".p2p", size, index));
  for (uint32_t id = 5; id <= index.blockCount(); ++id)
    EXPECT_NE(index.state(id), engine::FileIndexInfo::kDone) << id;  // beyond the limit: never done
}

}  // namespace
