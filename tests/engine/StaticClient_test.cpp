/*
 * Checks that an engine report is built to a fixed 364-byte layout and that CStaticClient sends it
 * over loopback UDP as one 404-byte datagram: a 40-byte header followed by the report, whose
 * fields the test reads at fixed little-endian offsets. It also checks that a 1025-byte message
 * produces no datagram and that a report with no elapsed time carries a rate of zero.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "engine/StaticClient.h"

namespace {

// The top byte is widened to uint32_t before the 24-bit shift because a byte of 0x80 or more,
// promoted to int, would overflow a signed shift.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
// The low word comes first, so the high word is read at p + 4 and shifted up 32 bits.
uint64_t Le64(const uint8_t* p) { return Le32(p) | (uint64_t(Le32(p + 4)) << 32); }

// A UDP socket on 127.0.0.1 with an ephemeral port.
class UdpReceiver {
 public:
  // The address is value-initialised, so sin_port is 0 and the kernel picks a free port, which
  // getsockname then reads back into port_.
  UdpReceiver() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~UdpReceiver() { ::close(fd_); }
  uint16_t port() const { return port_; }
  // Waits up to timeoutMs for one datagram and returns empty on timeout or error; the 2048-byte
  // buffer is cut back to the length recv actually returned.
  std::vector<uint8_t> Receive(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    std::vector<uint8_t> data(2048);
    ssize_t n = ::recv(fd_, data.data(), data.size(), 0);
    data.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return data;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(EngineReport, DatagramByteForByteOverUdp) {
  UdpReceiver receiver;
  engine::EngineReportValues values;
  values.address = "pdown://HTTP://h/f.zip|b2=5";
  values.elapsedMs = 2000;
  values.httpBytes = 0x123456789ull;
  values.timeoutBlocks = 3;
  std::vector<uint8_t> report = engine::BuildEngineReport(values);
  ASSERT_EQ(report.size(), 364u);
  {
    engine::CStaticClient client("127.0.0.1", receiver.port());
    client.sendMsg(engine::kEngineReportType, report.data(), report.size());
    std::vector<uint8_t> tooBig(1025);
    client.sendMsg(1, tooBig.data(), tooBig.size());  // not sent
  }
  std::vector<uint8_t> d = receiver.Receive(5000);
  // 404 bytes is the 40-byte header plus the 364-byte report, so this also shows that nothing was
  // appended.
  ASSERT_EQ(d.size(), 404u);
  const uint8_t start[4] = {0x94, 0x01, 0x04, 0x94};
  EXPECT_EQ(std::memcmp(d.data(), start, 4), 0);
  for (size_t i = 4; i < 40; ++i) ASSERT_EQ(d[i], 0) << i;
  const uint8_t* r = d.data() + 40;
  EXPECT_EQ(Le32(r), 364u);
  for (size_t i = 4; i < 68; ++i) ASSERT_EQ(r[i], 0) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 68)), values.address);
  for (size_t i = 68 + values.address.size(); i < 328; ++i) ASSERT_EQ(r[i], 0) << i;
  EXPECT_EQ(Le32(r + 328), 2000u);
  EXPECT_EQ(Le64(r + 332), 0x123456789ull);
  // The rate is bytes * 1000 / elapsedMs: 4886718345 * 1000 / 2000 = 2443359172 bytes per second,
  // which still fits in 32 bits.
  EXPECT_EQ(Le32(r + 340), static_cast<uint32_t>(0x123456789ull * 1000 / 2000));
  EXPECT_EQ(Le32(r + 344), 1u);
  EXPECT_EQ(Le64(r + 348), 0u);
  EXPECT_EQ(Le32(r + 356), 0u);
  EXPECT_EQ(Le32(r + 360), 3u);
  // A second datagram within 200 ms would be the 1025-byte message, which must not have gone out.
  EXPECT_TRUE(receiver.Receive(200).empty());
}

TEST(EngineReport, ZeroTimeGivesZeroRate) {
  engine::EngineReportValues values;
  values.httpBytes = 100;
  std::vector<uint8_t> report = engine::BuildEngineReport(values);
  EXPECT_EQ(Le32(report.data() + 340), 0u);
}

}  // namespace
