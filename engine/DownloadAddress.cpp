#include "engine/DownloadAddress.h"

#include <cctype>

#include "engine/WriteLog.h"
#include "platform/Text.h"

namespace engine {
namespace {

constexpr size_t kMaxHost = 63;
constexpr size_t kMaxPath = 259;
constexpr size_t kMaxKey = 15;
constexpr size_t kMaxValue = 255;

bool HostCharsOk(const std::string& host) {
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

bool Ipv6CharsOk(const std::string& host) {
  if (host.find(':') == std::string::npos) return false;
  for (unsigned char c : host)
    if (!std::isxdigit(c) && c != ':' && c != '.') return false;
  return true;
}

// User information may not carry what would change the request.
bool UserInfoOk(const std::string& info) {
  for (unsigned char c : info)
    if (c < 0x21 || c == 0x7f || c == '/' || c == '@' || c == '?' || c == '#') return false;
  return true;
}

// The request path as sent: control characters make it invalid (they could
// change the request), blanks are percent-encoded.
bool CleanPath(std::string& path) {
  // The path is replaced only when every character passes, so a rejected path stays as it was; "/a
  // b" becomes "/a%20b".
  std::string out;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return false;
    if (c == ' ') out += "%20";
    else out += static_cast<char>(c);
  }
  path = out;
  return true;
}

bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (unsigned char c : text) {
    if (!std::isdigit(c)) return false;
    // This tests value*10+digit <= max without overflowing; with max 65535, at value 6553 and
    // digit 6 the bound is (65535-6)/10 = 6552, so "65536" is rejected, while digit 5 gives 6553
    // and passes.
    if (value > (max - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

void ParseUrlInfo(const std::string& text, uint32_t taskId, DownloadAddress& out) {
  std::string rest;
  if (text.size() >= 7 && platform::EqualsNoCase(text.substr(0, 7), "http://")) {
    rest = text.substr(7);
    out.port = 80;
  } else if (text.size() >= 8 && platform::EqualsNoCase(text.substr(0, 8), "https://")) {
    rest = text.substr(8);
    out.https = true;
    out.port = 443;
  } else {
    // Any other scheme returns before valid is set.
    return;
  }
  size_t slash = rest.find('/');
  // An address with no '/' after the authority returns here, before the host is stored.
  if (slash == std::string::npos) return;
  std::string host = rest.substr(0, slash);
  out.path = rest.substr(slash);
  // The last '@' splits the authority, so any earlier '@' falls into the user information, which
  // UserInfoOk then rejects.
  size_t at = host.rfind('@');
  std::string userInfo;
  if (at != std::string::npos) {
    userInfo = host.substr(0, at);
    host.erase(0, at + 1);
  }
  bool literal = !host.empty() && host.front() == '[';
  size_t close = literal ? host.find(']') : std::string::npos;
  // For a bracketed literal, only a colon right after ']' marks a port; otherwise the last colon
  // does: "[::1]:8080" gives 5 and "h:81" gives 1.
  size_t colon = literal ? (close != std::string::npos && close + 1 < host.size() && host[close + 1] == ':'
                                ? close + 1
                                : std::string::npos)
                         : host.rfind(':');
  if (colon != std::string::npos) {
    uint64_t port = 0;
    // A port that is not all digits or is above 65535 becomes 0 and does not by itself stop the
    // address from being valid.
    out.port = ParseUnsigned(host.substr(colon + 1), 65535, port) ? static_cast<uint16_t>(port) : 0;
    host.resize(colon);
  }
  bool literalOk = true;
  if (literal) {
    // Once the port is cut off, ']' must be the last character before the brackets are stripped.
    literalOk = close != std::string::npos && close + 1 == host.size();
    host = literalOk ? host.substr(1, close - 1) : host;
    literalOk = literalOk && Ipv6CharsOk(host);
  }
  out.host = host;
  // This is logged before validation, so rejected addresses are logged too.
  ELOG("TaskId[%d]parseUrlInfo Host[%s]-Port[%d] File[%s]", static_cast<int>(taskId), out.host.c_str(),
       static_cast<int>(out.port), out.path.c_str());
  if (!UserInfoOk(userInfo)) return;
  out.userInfo = userInfo;
  if (host.empty() || host.size() > kMaxHost || (literal ? !literalOk : !HostCharsOk(host))) return;
  if (out.path.size() > kMaxPath || !CleanPath(out.path)) return;
  out.valid = true;
}

void ParseNode(const std::string& node, uint32_t taskId, DownloadAddress& out) {
  size_t eq = node.find('=');
  if (eq == std::string::npos) return;
  std::string key = node.substr(0, eq);
  std::string value = node.substr(eq + 1);
  // A node needs exactly one '=' with a non-empty key and value; anything else is ignored, as are
  // unknown keys.
  if (key.empty() || value.empty() || value.find('=') != std::string::npos) return;
  if (key.size() > kMaxKey || value.size() > kMaxValue) return;
  ELOG("TaskId[%d]parsePDUrlNode[%s] [%s]", static_cast<int>(taskId), key.c_str(), value.c_str());
  uint64_t number = 0;
  if (platform::EqualsNoCase(key, "b2")) {
    if (ParseUnsigned(value, UINT64_MAX, number)) out.configuredSize = number;
  } else if (platform::EqualsNoCase(key, "h7")) {
    // The value is not read: any h7 node sets four connections.
    out.connections = 4;
  } else if (platform::EqualsNoCase(key, "p11")) {
    out.p11 = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
  }
}

}  // namespace

std::string DownloadAddress::requestUrl() const {
  // A host containing ':' can only be an IPv6 literal, so its brackets are put back; the port is
  // always written out.
  std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::string user = userInfo.empty() ? "" : userInfo + "@";
  return std::string(https ? "https://" : "http://") + user + hostPart + ":" + std::to_string(port) + path;
}

std::string MaskPassword(const std::string& address) {
  // The authority of the (first) HTTP address: after "://", up to the next '/'.
  size_t scheme = address.find("://");
  if (scheme != std::string::npos && address.size() >= 8 && platform::EqualsNoCase(address.substr(0, 8), "pdown://"))
    scheme = address.find("://", 8);
  if (scheme == std::string::npos) return address;
  size_t begin = scheme + 3;
  size_t end = address.find('/', begin);
  if (end == std::string::npos) end = address.size();
  size_t at = address.rfind('@', end);
  if (at == std::string::npos || at < begin) return address;
  size_t colon = address.find(':', begin);
  if (colon == std::string::npos || colon > at) return address;
  return address.substr(0, colon + 1) + "***" + address.substr(at);
}

DownloadAddress ParseDownloadAddress(const std::string& address, uint32_t taskId) {
  DownloadAddress out;
  const std::string scheme = "pdown://";
  if (address.size() < scheme.size() || !platform::EqualsNoCase(address.substr(0, scheme.size()), scheme)) {
    ParseUrlInfo(address, taskId, out);
    out.connections = 1;
    return out;
  }
  std::string rest = address.substr(scheme.size());
  size_t bar = rest.find('|');
  // With no '|', npos makes this take the whole rest.
  std::string http = rest.substr(0, bar);
  if (http.empty()) return out;
  // This is set before the nodes are parsed, so an h7 node can raise it to four.
  out.connections = 3;
  ParseUrlInfo(http, taskId, out);
  while (bar != std::string::npos) {
    size_t next = rest.find('|', bar + 1);
    ParseNode(rest.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1), taskId, out);
    bar = next;
  }
  return out;
}

}  // namespace engine
