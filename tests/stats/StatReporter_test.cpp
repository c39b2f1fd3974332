/*
 * Checks the datagrams CStatReporter sends to a collector, received on a loopback UdpReceiver
 * bound to an ephemeral port. Each event kind is expected as an eight-byte header followed by the
 * text encoded in the build's statistics code page, with the UTF-8 text logged before sending.
 * Further cases cover the length limit, an empty MAC, server settings that ignore unusable input,
 * an address that does not parse, and the shape of this machine's MAC.
 */
#include "stats/StatReporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "BuildSettings.h"
#include "platform/CodePage.h"
#include "tests/stats/UdpReceiver.h"
#include "tests/store/LogCapture.h"

namespace {

using testsupport::LogCapture;
using testsupport::UdpReceiver;

// Builds the expected header: four fixed bytes, then the total datagram length as a 32-bit
// little-endian number that counts the eight header bytes too; for 30 bytes of text the total is
// 38, sent as 0x26 0x00 0x00 0x00.
std::string Header(size_t textLength) {
  const uint32_t total = static_cast<uint32_t>(textLength + 8);
  std::string h = "\xE9\x03\x1C\x0C";
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((total >> (8 * i)) & 0xFF));
  return h;
}

class StatReporterTest : public ::testing::Test {
 protected:
  // receiver_ is constructed before the body runs, so its port is known when the reporter is
  // pointed at it.
  StatReporterTest() : reporter_("00-1a-2b-3c-4d-5e") {
    reporter_.SetVersion("1.0.3.18");
    reporter_.SetServerAddress("127.0.0.1");
    reporter_.SetServerPort(receiver_.port());
  }
  UdpReceiver receiver_;
  CStatReporter reporter_;
};

TEST_F(StatReporterTest, EveryKindIsSentByteForByte) {
  struct Case {
    std::function<void(CStatReporter&)> report;
    std::string text;
  };
  // The MAC and version fields follow the numeric fields of every message, and any further text
  // fields come after them.
  const std::string tail = R"(s1=["00-1a-2b-3c-4d-5e"],s2=["1.0.3.18"])";
  const Case cases[] = {
      {[](CStatReporter& r) { r.ReportDownloadStart(4000); }, "f1=[1001],f2=[4000]," + tail},
      {[](CStatReporter& r) { r.ReportDownloadDone(4000, 3600, 2, "2014-10-15 09:30:01", "2014-10-15 10:30:01"); },
       "f1=[1002],f2=[4000],f3=[3600],f4=[2]," + tail +
           R"(,s3=["2014-10-15 09:30:01"],s4=["2014-10-15 10:30:01"])"},
      {[](CStatReporter& r) { r.ReportDownloadFailed(4000, 2, "2014-10-15 09:30:01"); },
       "f1=[1003],f2=[4000],f3=[2]," + tail + R"(,s3=["2014-10-15 09:30:01"])"},
      {[](CStatReporter& r) { r.ReportExitDownload(4000, 87, 5000000000LL, "2014-10-15 09:30:01"); },
       "f1=[1004],f2=[4000],f3=[87],f4=[5000000000]," + tail + R"(,s3=["2014-10-15 09:30:01"])"},
      {[](CStatReporter& r) { r.ReportInstallDone(4000); }, "f1=[1005],f2=[4000]," + tail},
      {[](CStatReporter& r) { r.ReportInstallFailed(4000); }, "f1=[1006],f2=[4000]," + tail},
      {[](CStatReporter& r) { r.ReportPlatformRegistry(4000, 1, 0, "path", "/opt/ZuDera"); },
       "f1=[1007],f2=[4000],f3=[1],f4=[0]," + tail + R"(,s3=["path"],s4=["/opt/ZuDera"])"},
      {[](CStatReporter& r) { r.ReportGameRegistry(4000, 0, 5, "version", "1.0.4"); },
       "f1=[1008],f2=[4000],f3=[0],f4=[5]," + tail + R"(,s3=["version"],s4=["1.0.4"])"},
      {[](CStatReporter& r) { r.ReportExit(4000); }, "f1=[1009],f2=[4000]," + tail},
      {[](CStatReporter& r) { r.ReportGameStart(4000); }, "f1=[1010],f2=[4000]," + tail},
      {[](CStatReporter& r) { r.ReportShortcut(4000, 1, 0, "奥罗.desktop"); },
       "f1=[1011],f2=[4000],f3=[1],f4=[0]," + tail + R"(,s3=["奥罗.desktop"])"},
  };
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.report(reporter_);
    // Each report must produce exactly one datagram, read before the next case is sent.
    const auto got = receiver_.Receive();
    ASSERT_TRUE(got.has_value());
    // The header counts the encoded bytes, which can differ in number from the UTF-8 text, as with
    // the shortcut name here.
    const std::string wire = platform::EncodeCodePage(c.text, build_settings::kStatsCodePage);
    EXPECT_EQ(*got, Header(wire.size()) + wire);
    // The log records the UTF-8 text, not the encoded bytes.
    EXPECT_TRUE(log.Contains("Send Statics Msg[" + c.text + "]"));
  }
}

TEST_F(StatReporterTest, TextsGoOutInTheCollectorsCodePage) {
  // The expected bytes below are only right for this code page, so the test stops if the build
  // chose another.
  ASSERT_STREQ(build_settings::kStatsCodePage, "GBK");  // the default of the build
  struct Case {
    std::function<void(CStatReporter&)> report;
    std::string wireTail;  // what follows s2 on the wire
  };
  const Case cases[] = {
      // 游戏 in GBK.
      {[](CStatReporter& r) { r.ReportShortcut(4000, 1, 0, "/home/p/游戏/Game.exe"); },
       ",s3=[\"/home/p/\xd3\xce\xcf\xb7/Game.exe\"]"},
      {[](CStatReporter& r) { r.ReportGameRegistry(4000, 1, 0, "path", "/d/启动.exe"); },
       ",s3=[\"path\"],s4=[\"/d/\xc6\xf4\xb6\xaf.exe\"]"},
      // No GBK form (an emoji) and a byte that is not UTF-8: replaced, not sent raw.
      {[](CStatReporter& r) { r.ReportShortcut(4000, 0, 13, "a\xf0\x9f\x8e\xae\xff" "b"); },
       ",s3=[\"a??b\"]"},
  };
  for (const Case& c : cases) {
    c.report(reporter_);
    const auto got = receiver_.Receive();
    ASSERT_TRUE(got.has_value());
    const std::string tail = got->substr(got->find("s2=[\"1.0.3.18\"]") + 15);
    EXPECT_EQ(tail, c.wireTail);
    // Bytes 4 and 5 are the low half of the length field; they must equal the whole datagram size,
    // header included.
    EXPECT_EQ(static_cast<unsigned char>((*got)[4]) | (static_cast<unsigned char>((*got)[5]) << 8),
              static_cast<int>(got->size()));
  }
}

TEST_F(StatReporterTest, TextAtTheLimitIsSentLongerTextIsNot) {
  LogCapture log;
  const std::string tooLong(CStatReporter::kMaxText + 1, 'x');
  // One byte over the limit is refused, and the text is still logged before the refusal.
  EXPECT_FALSE(reporter_.sendMsg(tooLong));
  EXPECT_TRUE(log.Contains("Statics Msg too long[1017], not sent"));
  EXPECT_TRUE(log.Contains("Send Statics Msg[" + tooLong + "]"));

  const std::string atLimit(CStatReporter::kMaxText, 'y');
  EXPECT_TRUE(reporter_.sendMsg(atLimit));
  // Had the refused text gone out, it would arrive first and the comparison below would fail.
  const auto got = receiver_.Receive();  // the long one never arrived, this one did
  ASSERT_TRUE(got.has_value());
  // At the limit the datagram is kMaxText plus the eight header bytes, which must equal
  // kMaxDatagram.
  EXPECT_EQ(got->size(), CStatReporter::kMaxDatagram);
  EXPECT_EQ(*got, Header(atLimit.size()) + atLimit);
}

TEST_F(StatReporterTest, EmptyMacIsSentAsEmptyField) {
  // No MAC and no version set: both fields go out as empty quoted strings.
  CStatReporter noAdapter{std::string()};
  noAdapter.SetServerAddress("127.0.0.1");
  noAdapter.SetServerPort(receiver_.port());
  noAdapter.ReportExit(4000);
  const std::string text = R"(f1=[1009],f2=[4000],s1=[""],s2=[""])";
  const auto got = receiver_.Receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, Header(text.size()) + text);
}

TEST(StatReporter, ServerSettingsKeepTheirValueOnUnusableInput) {
  CStatReporter r{std::string()};
  // The default port is 2411, and the ports tried outside 1 to 65535 leave it unchanged.
  EXPECT_EQ(r.ServerPort(), 2411);
  const std::string defaultAddress = r.ServerAddress();
  EXPECT_FALSE(defaultAddress.empty());
  for (int port : {0, -5, 65536, 70000}) {
    r.SetServerPort(port);
    EXPECT_EQ(r.ServerPort(), 2411) << port;
  }
  r.SetServerPort(65535);
  EXPECT_EQ(r.ServerPort(), 65535);
  // An empty address is ignored, like an out-of-range port.
  r.SetServerAddress("");
  EXPECT_EQ(r.ServerAddress(), defaultAddress);
  r.SetServerAddress("10.1.2.3");
  EXPECT_EQ(r.ServerAddress(), "10.1.2.3");
}

TEST(StatReporter, AddressThatDoesNotParseLosesOnlyThatMessage) {
  LogCapture log;
  CStatReporter r{std::string("00-00-00-00-00-01")};
  // Text that is not a numeric address makes sendMsg fail for this message only, after the text
  // has been logged.
  r.SetServerAddress("stats.example; rm -rf /");
  r.SetServerPort(2411);
  EXPECT_FALSE(r.sendMsg("f1=[1009]"));
  EXPECT_TRUE(log.Contains("Send Statics Msg[f1=[1009]]"));
}

TEST(StatReporter, MacOfThisMachineIsLowerCaseHexOrEmpty) {
  // ReadMacAddress gives either empty or six lower-case hex pairs joined by hyphens, and the
  // default constructor holds the same value.
  const std::string mac = CStatReporter::ReadMacAddress();
  if (!mac.empty()) {
    EXPECT_TRUE(std::regex_match(mac, std::regex("([0-9a-f]{2}-){5}[0-9a-f]{2}"))) << mac;
  }
  EXPECT_EQ(CStatReporter().Mac(), mac);
}

}  // namespace
