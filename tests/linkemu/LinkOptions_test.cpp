/*
 * Checks ParseLinkOptions, which fills a LinkOptions from an argument list. When it refuses the
 * list, it returns false and puts a message in the error string. An option takes its value either
 * as the next argument or after '=', and the first test mixes both forms. The second test gives
 * only the two ports to show the defaults. The third runs a table of argument lists that must each
 * be refused.
 */
#include "tools/linkemu/LinkOptions.h"

#include <gtest/gtest.h>

using linkemu::LinkOptions;
using linkemu::ParseLinkOptions;

namespace {

TEST(LinkOptions, ReadsEverySetting) {
  LinkOptions o;
  std::string error;
  ASSERT_TRUE(ParseLinkOptions({"--listen", "0", "--upstream=8080", "--delay-ms", "50", "--rate", "12500000",
                                "--per-conn-rate=4194304", "--burst", "65536", "--max-seconds", "30",
                                "--queue-bytes", "1048576", "--port-file", "/tmp/p", "--quiet"},
                               o, error))
      << error;
  // A listen port of 0 is accepted, unlike an upstream port of 0 in the refused cases.
  EXPECT_EQ(o.listenPort, 0);
  EXPECT_EQ(o.upstreamPort, 8080);
  EXPECT_EQ(o.delayMs, 50);
  EXPECT_EQ(o.rate, 12500000u);
  EXPECT_EQ(o.perConnRate, 4194304u);
  EXPECT_EQ(o.burst, 65536u);
  EXPECT_EQ(o.maxSeconds, 30);
  EXPECT_EQ(o.queueBytes, 1048576u);
  EXPECT_EQ(o.portFile, "/tmp/p");
  EXPECT_TRUE(o.quiet);
}

TEST(LinkOptions, DefaultsLeaveTheLinkUnshaped) {
  LinkOptions o;
  std::string error;
  ASSERT_TRUE(ParseLinkOptions({"--listen", "9000", "--upstream", "9001"}, o, error)) << error;
  // Zero delay and zero rates leave the link unshaped; only the run-time limit has a nonzero
  // default, 600 seconds.
  EXPECT_EQ(o.delayMs, 0);
  EXPECT_EQ(o.rate, 0u);
  EXPECT_EQ(o.perConnRate, 0u);
  EXPECT_EQ(o.maxSeconds, 600);
}

TEST(LinkOptions, RefusesBadArguments) {
  // Covers missing values and ports, an out-of-range port, rates that are negative, written with
  // an exponent or empty, a bucket that is too small, a zero run time, unknown or stray arguments,
  // a value given to a plain flag, an empty port file path, and a 23-digit port too large even for
  // 64 bits.
  const std::vector<std::vector<std::string>> cases = {
      {},                                                     // ports missing
      {"--listen", "1"},                                      // upstream missing
      {"--listen", "1", "--upstream"},                        // value missing
      {"--listen", "65536", "--upstream", "2"},               // port out of range
      {"--listen", "1", "--upstream", "0"},                   // upstream port 0
      {"--listen", "1", "--upstream", "2", "--rate", "-5"},   // negative
      {"--listen", "1", "--upstream", "2", "--rate", "1e6"},  // not a plain number
      {"--listen", "1", "--upstream", "2", "--rate", ""},     // empty
      {"--listen", "1", "--upstream", "2", "--burst", "10"},  // bucket too small
      {"--listen", "1", "--upstream", "2", "--max-seconds", "0"},
      {"--listen", "1", "--upstream", "2", "--delay", "5"},   // unknown option
      {"--listen", "1", "--upstream", "2", "stray"},
      {"--listen", "1", "--upstream", "2", "--quiet=1"},
      {"--listen", "1", "--upstream", "2", "--port-file", ""},
      {"--listen", "1", "--upstream", "99999999999999999999999"},
  };
  // Each list gets a fresh LinkOptions and error string, and it must both fail and give a reason;
  // PrintToString names the list that failed.
  for (const auto& args : cases) {
    LinkOptions o;
    std::string error;
    EXPECT_FALSE(ParseLinkOptions(args, o, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
