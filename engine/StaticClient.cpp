/*
 * Builds and sends the engine report over UDP. BuildEngineReport lays the values into a
 * zero-filled record in little-endian order, BuildDatagram puts a header with the total length and
 * type in front, and CStaticClient sends it from a non-blocking IPv4 socket. SendEngineReport logs
 * the values first, then takes the host and port from the tuning, falling back to the build
 * settings.
 */
#include "engine/StaticClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "BuildSettings.h"
#include "engine/EngineSettings.h"
#include "engine/WriteLog.h"

namespace engine {
namespace {

// Writes v least significant byte first at `at`. The caller keeps at + 4 within the buffer.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& out, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Bytes per second from bytes and milliseconds, and 0 when no time passed. For example, 3000000
// bytes in 1500 ms gives 2000000.
uint32_t Rate(uint64_t bytes, uint32_t ms) {
  return ms == 0 ? 0 : static_cast<uint32_t>(bytes * 1000 / ms);
}

}  // namespace

std::vector<uint8_t> BuildEngineReport(const EngineReportValues& v) {
  std::vector<uint8_t> out(kEngineReportSize, 0);
  Put32(out, 0, kEngineReportSize);
  // The address is cut to 259 bytes, so the zero-filled byte at offset 327 always ends it.
  size_t n = std::min<size_t>(v.address.size(), 259);
  std::memcpy(out.data() + 68, v.address.data(), n);
  Put32(out, 328, v.elapsedMs);
  Put64(out, 332, v.httpBytes);
  Put32(out, 340, Rate(v.httpBytes, v.elapsedMs));
  Put32(out, 344, 1);
  Put64(out, 348, v.p2pBytes);
  Put32(out, 356, Rate(v.p2pBytes, v.elapsedMs));
  Put32(out, 360, v.timeoutBlocks);
  return out;
}

std::vector<uint8_t> BuildDatagram(uint16_t type, const uint8_t* payload, size_t length) {
  std::vector<uint8_t> out(kDatagramHeaderSize + length, 0);
  // The header and payload lengths together, stored low byte first, as the type is.
  uint16_t total = static_cast<uint16_t>(length + kDatagramHeaderSize);
  out[0] = static_cast<uint8_t>(total);
  out[1] = static_cast<uint8_t>(total >> 8);
  out[2] = static_cast<uint8_t>(type);
  out[3] = static_cast<uint8_t>(type >> 8);
  if (length) std::memcpy(out.data() + kDatagramHeaderSize, payload, length);
  return out;
}

CStaticClient::CStaticClient(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {
  // When no socket is made, socket_ stays negative and sendMsg sends nothing.
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return;
  int size = 1048576;
  ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  // Non-blocking, so a full send buffer drops the datagram instead of stalling the caller.
  int flags = ::fcntl(socket_, F_GETFL, 0);
  ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
}

CStaticClient::~CStaticClient() {
  if (socket_ >= 0) ::close(socket_);
}

void CStaticClient::sendMsg(uint16_t type, const uint8_t* payload, size_t length) {
  if (socket_ < 0 || length > kMaxPayload) return;
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<uint8_t> datagram = BuildDatagram(type, payload, length);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_);
  // The host must be a dotted IPv4 literal; a name or any other text sends nothing.
  if (::inet_pton(AF_INET, host_.c_str(), &to.sin_addr) != 1) return;
  (void)::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void SendEngineReport(const EngineReportValues& v) {
  std::vector<uint8_t> report = BuildEngineReport(v);
  uint32_t httpRate = Rate(v.httpBytes, v.elapsedMs);
  uint32_t p2pRate = Rate(v.p2pBytes, v.elapsedMs);
  ELOG("FILEID[%llx] URL[%s]", 0ULL, v.address.c_str());
  ELOG("timelenth[%d] dlsize[%llx]dlrate[%d] p2pFLAG[%d] p2psize[%llx] p2prate[%d] httpTimeout[%d]",
       static_cast<int>(v.elapsedMs), static_cast<unsigned long long>(v.httpBytes), static_cast<int>(httpRate), 1,
       static_cast<unsigned long long>(v.p2pBytes), static_cast<int>(p2pRate), static_cast<int>(v.timeoutBlocks));
  ELOG("peer[%d-%d-%d] connection[%d-%d-%d-%d-%d], block[%d-%d-%d-%d-%d]", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  P2SP_ENGINE_TUNING tuning = CurrentTuning();
  // An empty tuning host or a zero port falls back to the build setting.
  std::string host = tuning.reportHost[0] ? tuning.reportHost : build_settings::kEngineReportHost;
  uint16_t port = tuning.reportPort ? tuning.reportPort : build_settings::kEngineReportPort;
  // Each report uses a fresh socket, closed when client leaves scope.
  CStaticClient client(host, port);
  client.sendMsg(kEngineReportType, report.data(), report.size());
}

}  // namespace engine
