// One HTTP session asked several times in a row, as a connection worker asks
// it: an answer the layer refuses must fail cleanly and leave the session fit
// for the next request.
#include <gtest/gtest.h>

#include <string>

#include "engine/HttpSession.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/support/HttpTestOrigin.h"

namespace {

using testsupport::HttpTestOrigin;
using testsupport::OriginFault;

class CollectingSink : public engine::HttpSink {
 public:
  bool onHeaders(long status, int64_t) override {
    status_ = status;
    ++heads_;
    return true;
  }
  bool onBody(const uint8_t* data, size_t length) override {
    body_.append(reinterpret_cast<const char*>(data), length);
    return true;
  }
  bool onProgress() override { return true; }
  long status_ = 0;
  int heads_ = 0;
  std::string body_;
};

TEST(HttpSession, RefusedAnswerLeavesTheSessionFitForTheNext) {
  const std::string body = enginetest::RandomBody(100000, 5);
  HttpTestOrigin origin(body);
  // The second request's answer begins its head with a folded line (a line
  // that continues a header which, in this answer, does not exist).
  origin.AddFault({.kind = OriginFault::kFoldedHead, .rangedOnly = true, .count = 1});
  struct Step {
    const char* what;
    uint64_t start, length;
    engine::HttpOutcome outcome;
    long status;
  };
  const Step steps[] = {
      {"a plain request, answered right", 0, 0, engine::HttpOutcome::kComplete, 200},
      {"a ranged request whose head begins with a folded line", 1000, 5000, engine::HttpOutcome::kNoAnswer, 0},
      {"the next ranged request, answered right", 1000, 5000, engine::HttpOutcome::kComplete, 206},
  };
  engine::CHttpSession session(engine::HttpTimeouts{5000, 5000});
  ASSERT_TRUE(session.valid());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    CollectingSink sink;
    engine::HttpResult result = session.get(origin.Url(), step.start, step.length, false, sink);
    EXPECT_EQ(result.outcome, step.outcome) << result.message;
    EXPECT_EQ(sink.status_, step.status);
    if (step.outcome == engine::HttpOutcome::kComplete)
      EXPECT_EQ(sink.body_, step.length ? body.substr(step.start, step.length) : body);
    else
      EXPECT_TRUE(sink.body_.empty());
  }
  EXPECT_EQ(origin.RequestCount(), 3u);
}

// Lines that look like a new answer's head but are not one: a header line
// that begins with "HTTP/", and the trailer after a chunked body. Each answer
// has exactly one head, with its own status, and its body arrives whole.
TEST(HttpSession, OneHeadPerAnswer) {
  const std::string body = enginetest::RandomBody(70000, 9);
  struct Case {
    const char* what;
    OriginFault::Kind kind;
    uint64_t start, length;
    long status;
  };
  const Case cases[] = {
      {"a header line beginning HTTP/, plain", OriginFault::kHttpLikeHeader, 0, 0, 200},
      {"a header line beginning HTTP/, ranged", OriginFault::kHttpLikeHeader, 100, 4000, 206},
      {"a chunked body with a trailer, plain", OriginFault::kChunkedTrailer, 0, 0, 200},
      {"a chunked body with a trailer, ranged", OriginFault::kChunkedTrailer, 100, 4000, 206},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpTestOrigin origin(body);
    origin.AddFault({.kind = c.kind});
    engine::CHttpSession session(engine::HttpTimeouts{5000, 5000});
    CollectingSink sink;
    engine::HttpResult result = session.get(origin.Url(), c.start, c.length, false, sink);
    EXPECT_EQ(result.outcome, engine::HttpOutcome::kComplete) << result.message;
    EXPECT_EQ(sink.heads_, 1);
    EXPECT_EQ(sink.status_, c.status);
    EXPECT_EQ(sink.body_, c.length ? body.substr(c.start, c.length) : body);
  }
}

}  // namespace
