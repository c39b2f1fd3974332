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
#include <string_view>
#include <thread>

#include "platform/Text.h"
#include "platform/SignalStack.h"

namespace engine {

void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {
CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }
CURLSH* Share(void* share) { return static_cast<CURLSH*>(share); }

struct EasyCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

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
    platform::StartThread([lookup, host, service, hints] {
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

// Connects a non-blocking socket; none on failure, time-out or when told to stop.
platform::UniqueFd ConnectTo(const addrinfo& address, uint32_t timeoutMs, const std::function<bool()>& keepGoing) {
  platform::UniqueFd fd(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
  if (!fd) return {};
  if (::connect(fd.get(), address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) return {};
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd.get(), POLLOUT, 0};
    int ready = ::poll(&p, 1, 50);
    if (ready > 0) break;
    if ((ready < 0 && errno != EINTR) || !keepGoing() || std::chrono::steady_clock::now() >= until) return {};
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return {};
  int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
  // Connections (and name lookups) live in a share of their own, so that
  // each request can take a fresh easy handle and still find the connection
  // the last one left open.
  CURLSH* share = curl_share_init();
  if (!share) return;
  share_ = share;
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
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
  if (share_) curl_share_cleanup(Share(share_));
  dropPreconnected();
}

void CHttpSession::dropPreconnected() {
  preFd_.reset();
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
  platform::UniqueFd fd = ConnectTo(first, timeoutMs, keepGoing);
  if (!fd) return false;
  preFd_ = std::move(fd);
  prePeer_.assign(reinterpret_cast<const char*>(first.ai_addr), first.ai_addrlen);
  return true;
}

int CHttpSession::openSocket(int family, int socktype, int protocol, const void* peer, size_t peerLength) {
  handedFd_ = -1;
  if (preFd_) {
    bool same = socktype == SOCK_STREAM && SamePeer(peer, peerLength, prePeer_);
    if (same && StillQuiet(preFd_.get())) {
      // From here on libcurl owns the socket and closes it.
      int fd = preFd_.release();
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

void CHttpSession::closeConnection() { freshConnect_ = true; }

namespace {
// The value of header line `line` when its name is `name` (with the colon).
bool HeaderValue(std::string_view line, std::string_view name, std::string_view& value) {
  if (line.size() < name.size() || !platform::EqualsNoCase(line.substr(0, name.size()), name)) return false;
  value = line.substr(name.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
  return true;
}
}  // namespace

size_t CHttpSession::HeaderThunk(char* data, size_t size, size_t count, void* raw) {
  auto* self = static_cast<CHttpSession*>(raw);
  size_t length = size * count;
  std::string_view line(data, length);
  std::string_view value;
  HttpHead& head = self->head_;
  // Once the final head is handed on, header lines are a chunked body's
  // trailer: they neither change nor repeat it.
  if (self->headDone_) return length;
  const bool statusLine = self->statusLineNext_;
  self->statusLineNext_ = false;
  if (statusLine) {
    // A new answer head (redirects and interim answers come first). Only the
    // first line of a head is its status line: a header line that happens to
    // begin "HTTP/" is just a header.
    const char* space = static_cast<const char*>(std::memchr(data, ' ', length));
    head = HttpHead{};
    self->contentRange_.clear();
    head.status = space ? std::strtol(space + 1, nullptr, 10) : 0;
    self->etag_.clear();
    self->lastModified_.clear();
    self->headDone_ = false;
  } else if (HeaderValue(line, "content-length:", value)) {
    head.contentLength = ParseLength(value.data(), value.data() + value.size());
  } else if (HeaderValue(line, "content-range:", value)) {
    self->contentRange_ = std::string(value);
    head.hasContentRange = true;
    head.contentRangeValid = ParseContentRange(value, head.contentRange);
  } else if (HeaderValue(line, "etag:", value)) {
    // Weak validators cannot stand for the bytes.
    if (value.size() >= 2 && value.front() == '"') self->etag_ = std::string(value);
  } else if (HeaderValue(line, "last-modified:", value)) {
    self->lastModified_ = std::string(value);
  } else if (HeaderValue(line, "retry-after:", value)) {
    head.retryAfterSeconds = ParseLength(value.data(), value.data() + value.size());
  } else if (HeaderValue(line, "content-encoding:", value)) {
    head.encoded = !value.empty() && !platform::EqualsNoCase(value, "identity");
  } else if ((length == 2 && data[0] == '\r') || (length == 1 && data[0] == '\n')) {
    self->statusLineNext_ = true;
    bool interim = head.status >= 100 && head.status < 200;
    bool redirect = head.status >= 300 && head.status < 400 && head.status != 304;
    if (!interim && !redirect) {
      self->headDone_ = true;
      head.validator = !self->etag_.empty() ? self->etag_ : self->lastModified_;
      if (!self->sink_->onHead(head)) {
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
  // A fresh easy handle for every request: libcurl 7.88 keeps a pointer to
  // the last header of the handle's previous answer after freeing it, and an
  // answer whose first header line is folded (begins with a blank) makes it
  // write through that pointer. The configured handle is only a template.
  std::unique_ptr<CURL, EasyCleanup> request(curl_easy_duphandle(Easy(handle_)));
  if (!request) {
    result.outcome = HttpOutcome::kNoConnection;
    result.message = "no session";
    return result;
  }
  CURL* curl = request.get();
  curl_easy_setopt(curl, CURLOPT_SHARE, Share(share_));
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, freshConnect_ ? 1L : 0L);
  freshConnect_ = false;
  sink_ = &sink;
  head_ = HttpHead{};
  contentRange_.clear();
  headDone_ = false;
  statusLineNext_ = true;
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
  // The bytes as stored on the origin, never a compressed form of them.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "Accept-Encoding: identity"), &curl_slist_free_all);
  if (rangeLength > 0 && !validator_.empty() && headers) {
    std::string ifRange = "If-Range: " + validator_;
    if (curl_slist* more = curl_slist_append(headers.get(), ifRange.c_str())) (void)more;
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, smallReads ? 1024L : 262144L);
  CURLcode code = curl_easy_perform(curl);
  request.reset();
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
             (code == CURLE_OPERATION_TIMEDOUT && head_.status == 0)) {
    result.outcome = HttpOutcome::kNoConnection;
  } else {
    result.outcome = HttpOutcome::kNoAnswer;
  }
  return result;
}

}  // namespace engine
