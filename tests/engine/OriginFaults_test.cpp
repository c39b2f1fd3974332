// The test origin's fault table: one row per way an origin (or a second
// program on the same target) misbehaves, with what the task must end with,
// the most body bytes and requests it may spend, and the rule that the target
// is never wrong: it either holds the right bytes or does not exist.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <memory>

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
constexpr size_t kSize = 2 * 1024 * 1024 + 12345;  // 8 full blocks and a short one

using Keep = std::vector<std::shared_ptr<void>>;
// Prepares the origin and the folder; returns the bytes the target must hold
// when the task succeeds.
using Arrange = std::function<std::string(HttpTestOrigin&, const std::string& target, Keep&)>;

struct FaultRow {
  const char* origin;      // what the origin (or the machine) does
  OriginFault fault;
  Arrange arrange;         // null: nothing more
  uint32_t expected;       // the task's result code (0: complete)
  double maxBytes;         // body bytes fetched, in file sizes
  size_t maxRequests;
  bool spareProbe = false;  // the fault leaves the length probe (the first request) alone
};

std::string Unchanged(HttpTestOrigin&, const std::string&, Keep&) { return RandomBody(kSize, 3); }

TEST_F(EngineTest, OriginFaultTable) {
  P2SP_ENGINE_TUNING tuning = FastTuning();
  tuning.maxRunBlocks = 2;  // many requests, so that a fault meets several
  StartEngine(tuning);
  const FaultRow rows[] = {
      {"1: 206 whose Content-Range names bytes 4096 further on",
       {.kind = OriginFault::kShiftedRange, .rangedOnly = true}, nullptr, P2SP_RESULT_NO_CONNECTION, 3.0, 60, true},
      {"2: the file changes on the origin (same length, new ETag) while it downloads", {},
       [](HttpTestOrigin& origin, const std::string&, Keep&) {
         std::string next = RandomBody(kSize, 99);
         origin.SetETag("\"v1\"");
         // Every request after the first (the length probe) finds the new file.
         origin.ChangeBodyAfterRequests(1, next, "\"v2\"");
         return next;
       },
       0, 4.0, 80},
      {"3: another program holds the target's temporary file", {},
       [](HttpTestOrigin&, const std::string& target, Keep& keep) {
         testsupport::WriteFile(target + ".p2p", "theirs");
         auto fd = std::make_shared<platform::UniqueFd>(::open((target + ".p2p").c_str(), O_RDWR | O_CLOEXEC));
         ::flock(fd->get(), LOCK_EX | LOCK_NB);
         keep.push_back(fd);
         return std::string();
       },
       P2SP_RESULT_TEMP_FILE, 0.0, 0},
      {"4: the temporary file is a link to another file", {},
       [](HttpTestOrigin&, const std::string& target, Keep&) {
         testsupport::WriteFile(target + ".victim", "precious");
         ::symlink((target + ".victim").c_str(), (target + ".p2p").c_str());
         return std::string();
       },
       P2SP_RESULT_TEMP_FILE, 0.0, 0},
      {"5: the target's name is taken by a folder", {},
       [](HttpTestOrigin&, const std::string& target, Keep&) {
         std::filesystem::create_directories(target);
         return std::string();
       },
       P2SP_RESULT_WRITE, 0.0, 0},
      {"6: every answer closes 100 bytes before its Content-Length",
       {.kind = OriginFault::kCloseEarly, .shortBy = 100}, nullptr, P2SP_RESULT_NO_CONNECTION, 3.0, 60},
      {"7: every ranged answer is 403", {.kind = OriginFault::kStatus, .status = 403, .rangedOnly = true}, nullptr,
       P2SP_RESULT_NO_CONNECTION, 1.0, 8, true},
      {"7: the length probe is answered 404", {.kind = OriginFault::kStatus, .status = 404}, nullptr,
       P2SP_RESULT_LENGTH_PROBE, 0.0, 1},
      {"7: redirects in a loop", {.kind = OriginFault::kRedirectLoop}, nullptr, P2SP_RESULT_LENGTH_PROBE, 0.0, 8},
      {"7: busy (503, Retry-After: 0) for three ranged answers",
       {.kind = OriginFault::kStatus, .status = 503, .rangedOnly = true, .count = 3, .retryAfter = 0}, Unchanged, 0,
       1.0, 40, true},
      {"13: ranged requests answered 200 with the whole file", {.kind = OriginFault::kFullBodyForRange}, Unchanged, 0,
       3.0, 40},
      {"13: compresses unless asked for the identity encoding", {.kind = OriginFault::kGzip}, Unchanged, 0, 1.0, 40},
      {"13: a made-up answer: 200, no Content-Length, ranges ignored", {.kind = OriginFault::kDynamic}, Unchanged,
       0, 1.0, 1},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.origin);
    HttpTestOrigin origin(RandomBody(kSize, 3));
    if (row.spareProbe) origin.AddFault({.kind = OriginFault::kNone, .count = 1, .onlyStart = 0});
    if (row.fault.kind != OriginFault::kNone) origin.AddFault(row.fault);
    std::string folder = dir_ / ("row" + std::to_string(++n));
    std::filesystem::create_directories(folder);
    std::string target = folder + "/game.zip";
    Keep keep;
    std::string expectedBody = row.arrange ? row.arrange(origin, target, keep) : std::string();
    uint64_t before = P2SP_FetchedBytes();
    P2SP_TASK_INFO info = Download("pdown://" + origin.Url(), target);
    uint64_t fetched = P2SP_FetchedBytes() - before;
    EXPECT_EQ(info.errorCode, row.expected);
    EXPECT_EQ(info.endCode, row.expected == 0 ? P2SP_END_SUCCESS : P2SP_END_FAILED);
    EXPECT_LE(fetched, static_cast<uint64_t>(row.maxBytes * kSize));
    EXPECT_LE(origin.RequestCount(), row.maxRequests);
    // Never a wrong file.
    if (row.expected == 0) {
      std::string got = ReadFile(target);
      size_t firstWrong = 0;
      while (firstWrong < got.size() && firstWrong < expectedBody.size() && got[firstWrong] == expectedBody[firstWrong])
        ++firstWrong;
      EXPECT_TRUE(got == expectedBody) << "size " << got.size() << " first wrong byte at " << firstWrong;
    }
    else EXPECT_FALSE(std::filesystem::is_regular_file(target));
  }
}

}  // namespace
