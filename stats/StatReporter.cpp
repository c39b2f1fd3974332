/*
 * Builds fixed-layout event texts and sends each one as a single UDP datagram to the configured
 * statistics server. Every Report method puts a kind number from 1001 to 1011 in f1 and the game
 * id in f2, adds the MAC and version held by the object, and hands the text to sendMsg. sendMsg
 * converts the text, prefixes the header from BuildDatagram and sends once on a fresh socket.
 * GetStatReporter supplies one shared instance.
 */
#include "stats/StatReporter.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>

#include "BuildSettings.h"
#include "log/LogManager.h"
#include "platform/CodePage.h"
#include "platform/Text.h"

namespace {

// A datagram socket closed on every path.
class UdpSocket {
 public:
  // SOCK_CLOEXEC keeps the descriptor out of programs started by this process; a failed socket
  // call leaves fd_ at -1, which sendMsg checks.
  UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

void PutLe32(std::string& out, uint32_t v) {
  // The least significant byte comes first: 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

CStatReporter::CStatReporter() : CStatReporter(ReadMacAddress()) {}

CStatReporter::CStatReporter(std::string mac)
    : port_(build_settings::kStatsPort), address_(build_settings::kStatsHost), mac_(std::move(mac)) {}

void CStatReporter::SetServerAddress(const std::string& address) {
  // Only emptiness is checked here; a text that is not a dotted IPv4 address is kept and makes
  // every later send stop at inet_pton.
  if (!address.empty()) address_ = address;
}

void CStatReporter::SetServerPort(int port) {
  if (port > 0 && port <= 65535) port_ = port;
}

void CStatReporter::SetVersion(const std::string& version) {
  version_ = version;
  version2_ = version;
}

std::string CStatReporter::FamilyA(int kind, int gameId) const {
  // This is the layout of the shortest kind: two numbers, then the MAC and version as quoted
  // texts.
  return platform::Format("f1=[%d],f2=[%d],s1=[\"%s\"],s2=[\"%s\"]", kind, gameId, mac_.c_str(),
                          version_.c_str());
}

std::string CStatReporter::FamilyD(int kind, int gameId, int f3, int f4, const std::string& s3,
                                   const std::string& s4) const {
  return platform::Format(
      "f1=[%d],f2=[%d],f3=[%d],f4=[%d],s1=[\"%s\"],s2=[\"%s\"],s3=[\"%s\"],s4=[\"%s\"]", kind,
      gameId, f3, f4, mac_.c_str(), version_.c_str(), s3.c_str(), s4.c_str());
}

void CStatReporter::ReportDownloadStart(int gameId) { sendMsg(FamilyA(1001, gameId)); }

void CStatReporter::ReportDownloadDone(int gameId, int usedSecond, int usedTime,
                                       const std::string& startDate, const std::string& endDate) {
  sendMsg(FamilyD(1002, gameId, usedSecond, usedTime, startDate, endDate));
}

void CStatReporter::ReportDownloadFailed(int gameId, int endCode, const std::string& startDate) {
  sendMsg(platform::Format("f1=[%d],f2=[%d],f3=[%d],s1=[\"%s\"],s2=[\"%s\"],s3=[\"%s\"]", 1003,
                           gameId, endCode, mac_.c_str(), version_.c_str(), startDate.c_str()));
}

void CStatReporter::ReportExitDownload(int gameId, int progress, int64_t downLen,
                                       const std::string& startDate) {
  // PRId64 matches the int64_t length whatever width long has on the platform.
  sendMsg(platform::Format(
      "f1=[%d],f2=[%d],f3=[%d],f4=[%" PRId64 "],s1=[\"%s\"],s2=[\"%s\"],s3=[\"%s\"]", 1004, gameId,
      progress, downLen, mac_.c_str(), version_.c_str(), startDate.c_str()));
}

void CStatReporter::ReportInstallDone(int gameId) { sendMsg(FamilyA(1005, gameId)); }
void CStatReporter::ReportInstallFailed(int gameId) { sendMsg(FamilyA(1006, gameId)); }

void CStatReporter::ReportPlatformRegistry(int gameId, int written, int errorCode,
                                           const std::string& valueName, const std::string& value) {
  sendMsg(FamilyD(1007, gameId, written, errorCode, valueName, value));
}

void CStatReporter::ReportGameRegistry(int gameId, int written, int errorCode,
                                       const std::string& valueName, const std::string& value) {
  sendMsg(FamilyD(1008, gameId, written, errorCode, valueName, value));
}

void CStatReporter::ReportExit(int gameId) { sendMsg(FamilyA(1009, gameId)); }
void CStatReporter::ReportGameStart(int gameId) { sendMsg(FamilyA(1010, gameId)); }

void CStatReporter::ReportShortcut(int gameId, int created, int errorCode, const std::string& text) {
  sendMsg(platform::Format("f1=[%d],f2=[%d],f3=[%d],f4=[%d],s1=[\"%s\"],s2=[\"%s\"],s3=[\"%s\"]",
                           1011, gameId, created, errorCode, mac_.c_str(), version_.c_str(),
                           text.c_str()));
}

std::string CStatReporter::BuildDatagram(const std::string& text) {
  std::string out;
  out.reserve(kHeaderSize + text.size());
  PutLe32(out, kMagic);
  // The length field counts the header as well, so a 10-byte text gives 18.
  PutLe32(out, static_cast<uint32_t>(text.size() + kHeaderSize));
  out += text;
  return out;
}

bool CStatReporter::sendMsg(const std::string& text) {
  // When switched off, the message is only logged, and the early return also skips the send log
  // below.
  if (!enabled_) {
    AppLog("Statistics off. Msg[%s] not sent.", text.c_str());
    return false;
  }
  bool sent = false;
  // The collector reads the texts in its own code page; what that code page
  // cannot hold is replaced, never sent as raw UTF-8.
  const std::string wire = platform::EncodeCodePage(text, build_settings::kStatsCodePage);
  // The limit applies after conversion, so the datagram is at most kMaxDatagram bytes: 1016 text
  // bytes plus the 8-byte header.
  if (wire.size() > kMaxText) {
    AppLog("Statics Msg too long[%zu], not sent", wire.size());
  } else {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    // A fresh socket is made for each message and closed when this block ends, whether or not the
    // send worked.
    UdpSocket sock;
    if (sock.fd() >= 0 && ::inet_pton(AF_INET, address_.c_str(), &to.sin_addr) == 1) {
      timeval timeout{};
      timeout.tv_sec = kSendTimeoutSeconds;
      ::setsockopt(sock.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      const std::string datagram = BuildDatagram(wire);
      // True only when the whole datagram was accepted locally; delivery is never confirmed.
      sent = ::sendto(sock.fd(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
             static_cast<ssize_t>(datagram.size());
    }
  }
  // This is also logged for a too-long text and for a failed send, always with the unconverted
  // text.
  AppLog("Send Statics Msg[%s]", text.c_str());
  return sent;
}

std::string CStatReporter::ReadMacAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string mac;
  // The mac.empty() test stops the walk at the first match; AF_PACKET entries carry the hardware
  // address.
  for (const ifaddrs* it = list; it && mac.empty(); it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    // Only six-byte addresses qualify, and they are printed like 00-1a-2b-3c-4d-5e.
    if (ll->sll_halen != 6) continue;
    const unsigned char* a = ll->sll_addr;
    mac = platform::Format("%02x-%02x-%02x-%02x-%02x-%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  }
  ::freeifaddrs(list);
  return mac;
}

CStatReporter& GetStatReporter() {
  // The reporter is built on the first call, which is also when the MAC is read; the language
  // serialises that first construction across threads.
  static CStatReporter reporter;
  return reporter;
}
