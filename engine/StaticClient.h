// The engine's report client: one UDP socket that sends small datagrams to
// the engine report server, and the report a task sends when it stops.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

inline constexpr uint16_t kEngineReportType = 0x9404;
inline constexpr size_t kEngineReportSize = 364;
inline constexpr size_t kDatagramHeaderSize = 40;
inline constexpr size_t kMaxPayload = 1024;

// The values of one engine report.
struct EngineReportValues {
  std::string address;          // narrow; cut to 259 bytes
  uint32_t elapsedMs = 0;       // since startTask
  uint64_t httpBytes = 0;       // completed blocks
  uint64_t p2pBytes = 0;
  uint32_t timeoutBlocks = 0;
};

// The 364-byte little-endian ENGINE_REPORT record.
std::vector<uint8_t> BuildEngineReport(const EngineReportValues& values);
// The datagram: total length, type, 36 zero bytes, the payload.
std::vector<uint8_t> BuildDatagram(uint16_t type, const uint8_t* payload, size_t length);

class CStaticClient {
 public:
  // Sends to `host` (IPv4 dotted) on `port`.
  CStaticClient(std::string host, uint16_t port);
  virtual ~CStaticClient();
  CStaticClient(const CStaticClient&) = delete;
  CStaticClient& operator=(const CStaticClient&) = delete;

  // Nothing when the socket is invalid or the payload is over 1024 bytes;
  // send errors are ignored.
  void sendMsg(uint16_t type, const uint8_t* payload, size_t length);

 private:
  int socket_ = -1;
  std::string host_;
  uint16_t port_;
  std::mutex lock_;
};

// Logs the report's three lines and sends it through the engine's client
// (host and port from the tuning, else the build settings).
void SendEngineReport(const EngineReportValues& values);

}  // namespace engine
