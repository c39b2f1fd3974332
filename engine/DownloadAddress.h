// The download address: "HTTP://host[:port]/path" (also "HTTPS://") and the
// extended form "pdown://" address { "|" key "=" value }.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct DownloadAddress {
  bool valid = false;
  bool https = false;
  std::string host;      // an IPv6 literal without its brackets
  std::string userInfo;  // "user:password" before the host ("" when none); never logged
  std::string path;
  uint16_t port = 80;
  uint32_t connections = 0;   // 1 for a plain address, 3 (4 with "h7") for "pdown://"
  uint64_t configuredSize = 0;  // "b2"
  int32_t p11 = 0;

  // "http[s]://[userinfo@]host:port" + path, as the HTTP layer takes it.
  std::string requestUrl() const;
};

// `address` with the password of a "user:password@" part replaced by "***",
// for the log and the engine report.
std::string MaskPassword(const std::string& address);

// Parses `address`; logs as it goes (task id for the lines).
DownloadAddress ParseDownloadAddress(const std::string& address, uint32_t taskId);

}  // namespace engine
