// Usage statistics: one short text message per event, sent as one UDP
// datagram to the statistics server. Nothing is received or retried.
#pragma once

#include <cstdint>
#include <string>

class CStatReporter {
 public:
  static constexpr uint32_t kMagic = 0x0C1C03E9;  // bytes E9 03 1C 0C
  static constexpr size_t kMaxDatagram = 1024;
  static constexpr size_t kHeaderSize = 8;
  static constexpr size_t kMaxText = kMaxDatagram - kHeaderSize;
  static constexpr int kSendTimeoutSeconds = 10;

  // Server from the build settings, MAC of this machine's first network
  // interface, empty version.
  CStatReporter();
  // The same with a given MAC text (tests; empty = no adapter).
  explicit CStatReporter(std::string mac);

  // A non-empty dotted IPv4 address replaces the server address.
  void SetServerAddress(const std::string& address);
  // A port in 1..65535 replaces the server port; other values are ignored.
  void SetServerPort(int port);
  void SetVersion(const std::string& version);
  // Switched off, nothing is sent (each message is logged as not sent).
  void SetEnabled(bool on) { enabled_ = on; }
  bool Enabled() const { return enabled_; }

  const std::string& ServerAddress() const { return address_; }
  int ServerPort() const { return port_; }
  const std::string& Mac() const { return mac_; }

  // f1 = 1001 ... 1011; the game id is f2 of every message.
  void ReportDownloadStart(int gameId);
  void ReportDownloadDone(int gameId, int usedSecond, int usedTime, const std::string& startDate,
                          const std::string& endDate);
  void ReportDownloadFailed(int gameId, int endCode, const std::string& startDate);
  void ReportExitDownload(int gameId, int progress, int64_t downLen, const std::string& startDate);
  void ReportInstallDone(int gameId);
  void ReportInstallFailed(int gameId);
  void ReportPlatformRegistry(int gameId, int written, int errorCode, const std::string& valueName,
                              const std::string& value);
  void ReportGameRegistry(int gameId, int written, int errorCode, const std::string& valueName,
                          const std::string& value);
  void ReportExit(int gameId);
  void ReportGameStart(int gameId);
  void ReportShortcut(int gameId, int created, int errorCode, const std::string& text);

  // Sends one message text (UTF-8), converted to the collector's code page
  // (a build setting; characters it cannot hold become "?"); at most
  // kMaxText bytes after conversion, a longer one is not sent. "Send Statics Msg[%s]" is logged in every case. True when the
  // datagram left this machine.
  bool sendMsg(const std::string& text);

  // The datagram for a text: magic, total length, text without terminator.
  static std::string BuildDatagram(const std::string& text);
  // MAC of the first non-loopback network interface, "%02x-%02x-..." in lower
  // case; empty when there is none.
  static std::string ReadMacAddress();

 private:
  std::string FamilyA(int kind, int gameId) const;
  std::string FamilyD(int kind, int gameId, int f3, int f4, const std::string& s3,
                      const std::string& s4) const;

  int port_;
  std::string address_;
  std::string mac_;
  std::string version_;
  std::string version2_;
  bool enabled_ = true;
};

// The process-wide reporter (created on first use).
CStatReporter& GetStatReporter();
