#include "engine/HttpSession.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Text.h"

namespace engine {

void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {
CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }

// A decimal Content-Length; -1 when it is not a plain non-negative number.
int64_t ParseLength(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  if (begin == end || end - begin > 18) return -1;
  int64_t value = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
  }
  return value;
}
curl_socket_t OpenSocketHook(void* raw, curlsocktype purpose, struct curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  return static_cast<CHttpSession*>(raw)->openSocket(address->family, address->socktype, address->protocol,
                                                      &address->addr, address->addrlen);
}

int SockOptHook(void* raw, curl_socket_t fd, curlsocktype) {
  return static_cast<CHttpSession*>(raw)->takeAlreadyConnected(fd) ? CURL_SOCKOPT_ALREADY_CONNECTED : CURL_SOCKOPT_OK;
}

struct AddrInfoFree {
  void operator()(addrinfo* list) const {
    if (list) freeaddrinfo(list);
  }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

// A name lookup that can be walked away from: it runs on a thread of its own
// that owns its share of the result, so a stopped worker need not wait for it.
struct Lookup {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  AddrInfoPtr result;
};

AddrInfoPtr Resolve(const std::string& host, uint16_t port, const std::function<bool()>& keepGoing) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  std::string service = std::to_string(port);
  // Numeric addresses need no lookup.
  addrinfo numericHints = hints;
  numericHints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &numericHints, &list) == 0) return AddrInfoPtr(list);
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host, service, hints] {
      addrinfo* found = nullptr;
      if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) found = nullptr;
      std::lock_guard<std::mutex> guard(lookup->lock);
      lookup->result.reset(found);
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  std::unique_lock<std::mutex> guard(lookup->lock);
  while (!lookup->finished) {
    lookup->done.wait_for(guard, std::chrono::milliseconds(50));
    if (!lookup->finished && !keepGoing()) return nullptr;
  }
  return std::move(lookup->result);
}

// Connects a non-blocking socket; -1 on failure, time-out or when told to stop.
int ConnectTo(const addrinfo& address, uint32_t timeoutMs, const std::function<bool()>& keepGoing) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    int ready = ::poll(&p, 1, 50);
    if (ready > 0) break;
    if ((ready < 0 && errno != EINTR) || !keepGoing() || std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      return -1;
    }
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool SamePeer(const void* a, size_t aLength, const std::string& b) {
  if (aLength < sizeof(sockaddr) || b.size() < sizeof(sockaddr)) return false;
  sockaddr_storage x{}, y{};
  std::memcpy(&x, a, std::min(aLength, sizeof x));
  std::memcpy(&y, b.data(), std::min(b.size(), sizeof y));
  if (x.ss_family != y.ss_family) return false;
  if (x.ss_family == AF_INET) {
    auto& p = reinterpret_cast<const sockaddr_in&>(x);
    auto& q = reinterpret_cast<const sockaddr_in&>(y);
    return p.sin_port == q.sin_port && p.sin_addr.s_addr == q.sin_addr.s_addr;
  }
  if (x.ss_family == AF_INET6) {
    auto& p = reinterpret_cast<const sockaddr_in6&>(x);
    auto& q = reinterpret_cast<const sockaddr_in6&>(y);
    return p.sin6_port == q.sin6_port && p.sin6_scope_id == q.sin6_scope_id &&
           std::memcmp(&p.sin6_addr, &q.sin6_addr, sizeof p.sin6_addr) == 0;
  }
  return false;
}

// True while the server has neither closed the connection nor sent anything.
bool StillQuiet(int fd) {
  pollfd p{fd, POLLIN, 0};
  int ready = ::poll(&p, 1, 0);
  return ready == 0;
}
}  // namespace

CHttpSession::CHttpSession(const HttpTimeouts& timeouts) {
  EnsureCurlReady();
  CURL* curl = curl_easy_init();
  if (!curl) return;
  handle_ = curl;
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connectMs));
  // No byte for the receive time-out ends the request.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((timeouts.receiveMs + 999) / 1000));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CHttpSession::HeaderThunk);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttpSession::BodyThunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CHttpSession::ProgressThunk);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText_);
  // Bodies arrive as given, never decoded.
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenSocketHook);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &SockOptHook);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
}

CHttpSession::~CHttpSession() {
  if (handle_) curl_easy_cleanup(Easy(handle_));
  dropPreconnected();
}

void CHttpSession::dropPreconnected() {
  if (preFd_ >= 0) ::close(preFd_);
  preFd_ = -1;
  prePeer_.clear();
}

bool CHttpSession::preconnect(const std::string& host, uint16_t port, uint32_t timeoutMs,
                              const std::function<bool()>& keepGoing) {
  dropPreconnected();
  if (!handle_ || host.empty() || port == 0) return false;
  AddrInfoPtr list = Resolve(host, port, keepGoing);
  if (!list) return false;
  // The first address only: it is the one libcurl tries first as well.
  const addrinfo& first = *list;
  int fd = ConnectTo(first, timeoutMs, keepGoing);
  if (fd < 0) return false;
  preFd_ = fd;
  prePeer_.assign(reinterpret_cast<const char*>(first.ai_addr), first.ai_addrlen);
  return true;
}

int CHttpSession::openSocket(int family, int socktype, int protocol, const void* peer, size_t peerLength) {
  handedFd_ = -1;
  if (preFd_ >= 0) {
    bool same = socktype == SOCK_STREAM && SamePeer(peer, peerLength, prePeer_);
    if (same && StillQuiet(preFd_)) {
      int fd = preFd_;
      preFd_ = -1;
      prePeer_.clear();
      handedFd_ = fd;
      return fd;
    }
    dropPreconnected();
  }
  int fd = ::socket(family, socktype | SOCK_CLOEXEC, protocol);
  return fd < 0 ? static_cast<int>(CURL_SOCKET_BAD) : fd;
}

bool CHttpSession::takeAlreadyConnected(int fd) {
  if (handedFd_ < 0 || fd != handedFd_) return false;
  handedFd_ = -1;
  return true;
}

void CHttpSession::closeConnection() {
  if (handle_) curl_easy_setopt(Easy(handle_), CURLOPT_FRESH_CONNECT, 1L);
}

size_t CHttpSession::HeaderThunk(char* data, size_t size, size_t count, void* raw) {
  auto* self = static_cast<CHttpSession*>(raw);
  size_t length = size * count;
  const char* end = data + length;
  if (length >= 5 && std::strncmp(data, "HTTP/", 5) == 0) {
    // A new answer head (redirects and interim answers come first).
    const char* space = static_cast<const char*>(std::memchr(data, ' ', length));
    self->status_ = space ? std::strtol(space + 1, nullptr, 10) : 0;
    self->contentLength_ = -1;
    self->contentRange_.clear();
    self->headDone_ = false;
  } else if (length >= 15 && platform::EqualsNoCase(std::string_view(data, 15), "content-length:")) {
    self->contentLength_ = ParseLength(data + 15, end);
  } else if (length >= 14 && platform::EqualsNoCase(std::string_view(data, 14), "content-range:")) {
    const char* value = data + 14;
    while (value < end && (*value == ' ' || *value == '\t')) ++value;
    const char* stop = end;
    while (stop > value && std::isspace(static_cast<unsigned char>(stop[-1]))) --stop;
    self->contentRange_.assign(value, stop);
  } else if ((length == 2 && data[0] == '\r') || (length == 1 && data[0] == '\n')) {
    bool interim = self->status_ >= 100 && self->status_ < 200;
    bool redirect = self->status_ >= 300 && self->status_ < 400 && self->status_ != 304;
    if (!interim && !redirect) {
      self->headDone_ = true;
      if (!self->sink_->onHeaders(self->status_, self->contentLength_)) {
        self->aborted_ = true;
        return 0;
      }
    }
  }
  return length;
}

size_t CHttpSession::BodyThunk(char* data, size_t size, size_t count, void* raw) {
  auto* self = static_cast<CHttpSession*>(raw);
  size_t length = size * count;
  if (!self->headDone_) return length;  // body of a redirect
  if (!self->sink_->onBody(reinterpret_cast<const uint8_t*>(data), length)) {
    self->aborted_ = true;
    return 0;
  }
  return length;
}

int CHttpSession::ProgressThunk(void* raw, int64_t, int64_t, int64_t, int64_t) {
  auto* self = static_cast<CHttpSession*>(raw);
  if (!self->sink_->onProgress()) {
    self->aborted_ = true;
    return 1;
  }
  return 0;
}

HttpResult CHttpSession::get(const std::string& url, uint64_t rangeStart, uint64_t rangeLength, bool smallReads,
                             HttpSink& sink) {
  HttpResult result;
  if (!handle_) {
    result.outcome = HttpOutcome::kNoConnection;
    result.message = "no session";
    return result;
  }
  CURL* curl = Easy(handle_);
  sink_ = &sink;
  status_ = 0;
  contentLength_ = -1;
  contentRange_.clear();
  headDone_ = false;
  aborted_ = false;
  errorText_[0] = '\0';
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  std::string range;
  if (rangeLength > 0) {
    range = std::to_string(rangeStart) + "-" + std::to_string(rangeStart + rangeLength - 1);
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, smallReads ? 1024L : 262144L);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 0L);
  sink_ = nullptr;
  result.curlCode = static_cast<int>(code);
  result.message = errorText_[0] ? errorText_ : curl_easy_strerror(code);
  if (code == CURLE_OK) {
    result.outcome = headDone_ ? HttpOutcome::kComplete : HttpOutcome::kNoAnswer;
  } else if (aborted_) {
    result.outcome = HttpOutcome::kAborted;
  } else if (headDone_) {
    result.outcome = HttpOutcome::kBodyCut;
  } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
             (code == CURLE_OPERATION_TIMEDOUT && status_ == 0)) {
    result.outcome = HttpOutcome::kNoConnection;
  } else {
    result.outcome = HttpOutcome::kNoAnswer;
  }
  return result;
}

}  // namespace engine
