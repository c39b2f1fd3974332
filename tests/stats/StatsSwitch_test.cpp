#include "stats/StatsSwitch.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/RegistryStore.h"
#include "stats/StatReporter.h"
#include "tests/stats/UdpReceiver.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::UdpReceiver;

constexpr const char* kKey = "SOFTWARE\\AuroDownloader";

// The switch as start-up applies it, and what reaches a collector on
// 127.0.0.1: an event of a reporter switched by it, then a marker from a
// reporter that is on. The first datagram to arrive tells whether the event
// went out (datagrams on the loopback keep their order).
TEST(StatsSwitch, SwitchedOffSendsNoDatagram) {
  const struct {
    const char* what;
    const char* env;      // AURO_STATS; "" = not set
    const char* setting;  // machine setting "Statistics"; nullptr = none
    bool sent;
  } cases[] = {
      {"on by default", "", nullptr, true},
      {"AURO_STATS=0", "0", nullptr, false},
      {"AURO_STATS=off", "off", nullptr, false},
      {"AURO_STATS=FALSE", "FALSE", nullptr, false},
      {"setting Statistics=0", "", "0", false},
      {"setting Statistics=1", "", "1", true},
      {"the environment decides over the setting", "1", "0", true},
      {"the environment switches off over the setting", "no", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    ScopedEnv machine("AURO_MACHINE_ROOT", root.path());
    ScopedEnv env("AURO_STATS", c.env);
    if (c.setting) {
      ASSERT_TRUE(platform::RegistryStore().SetString(kKey, "Statistics", c.setting));
    }

    UdpReceiver collector;
    CStatReporter reporter("00-1a-2b-3c-4d-5e");
    reporter.SetServerAddress("127.0.0.1");
    reporter.SetServerPort(collector.port());
    reporter.SetEnabled(StatisticsWanted(kKey));
    EXPECT_EQ(reporter.Enabled(), c.sent);
    reporter.ReportDownloadStart(4000);

    CStatReporter marker("00-1a-2b-3c-4d-5e");
    marker.SetServerAddress("127.0.0.1");
    marker.SetServerPort(collector.port());
    marker.ReportExit(4000);

    const auto first = collector.Receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->find("f1=[1001]") != std::string::npos, c.sent) << *first;
    EXPECT_EQ(first->find("f1=[1009]") != std::string::npos, !c.sent) << *first;
  }
}

}  // namespace
