// Our HTTP layer over libcurl: one session per connection (the server
// connection is kept from request to request in the session's connection
// cache; every request runs on an easy handle of its own), GET of a byte
// range, status code and Content-Length of the final answer, the body handed
// to a sink as it arrives, and a prompt abort when the sink says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/ContentRange.h"
#include "platform/UniqueFd.h"

namespace engine {

// The head of the final answer, as far as the engine uses it.
struct HttpHead {
  long status = 0;
  int64_t contentLength = -1;   // -1 when missing or unusable
  bool hasContentRange = false;
  bool contentRangeValid = false;
  ContentRange contentRange;
  std::string validator;        // a strong ETag, else Last-Modified; empty when neither
  int64_t retryAfterSeconds = -1;  // Retry-After in seconds; -1 when absent or a date
  bool encoded = false;         // a Content-Encoding other than identity
};

// Receives one request's answer. Returning false from any call aborts it.
class HttpSink {
 public:
  // The final answer's head; by default handed on to onHeaders.
  virtual bool onHead(const HttpHead& head) { return onHeaders(head.status, head.contentLength); }
  // `contentLength` is -1 when missing or unusable.
  virtual bool onHeaders(long status, int64_t contentLength) = 0;
  virtual bool onBody(const uint8_t* data, size_t length) = 0;
  // Called at least about once per second while the request runs.
  virtual bool onProgress() = 0;

 protected:
  ~HttpSink() = default;
};

enum class HttpOutcome {
  kComplete,       // the whole body arrived
  kAborted,        // the sink aborted
  kNoConnection,   // no connection could be made (refused, unresolved, connect time-out)
  kNoAnswer,       // connected, but no answer head arrived (closed, reset, send error)
  kBodyCut,        // the head arrived and the body ended early or stalled
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::kNoAnswer;
  int curlCode = 0;
  std::string message;  // libcurl's text for failures
};

struct HttpTimeouts {
  uint32_t connectMs = 15000;
  uint32_t receiveMs = 15000;
};

class CHttpSession {
 public:
  static constexpr const char* kAgent = "RaR2UZ";

  explicit CHttpSession(const HttpTimeouts& timeouts);
  ~CHttpSession();
  CHttpSession(const CHttpSession&) = delete;
  CHttpSession& operator=(const CHttpSession&) = delete;

  bool valid() const { return handle_ != nullptr; }

  // GET `url`; with `rangeLength` > 0 asks for bytes [rangeStart,
  // rangeStart + rangeLength). `smallReads` asks the layer for reads of at
  // most 1 KiB (used under a rate limit).
  HttpResult get(const std::string& url, uint64_t rangeStart, uint64_t rangeLength, bool smallReads, HttpSink& sink);

  // The origin's validator sent as If-Range with every ranged request (empty:
  // none), so that a changed file is answered whole (200) instead of mixed.
  void setValidator(std::string validator) { validator_ = std::move(validator); }
  // The Content-Range value of the last answer's head (empty when none).
  const std::string& contentRange() const { return contentRange_; }

  // Drops the server connection; the next request opens a new one.
  void closeConnection();

  // Opens a TCP connection to `host`:`port` ahead of the first request, which
  // then uses it instead of connecting (when libcurl picks the same address
  // and the server has not closed it meanwhile). Gives up quietly on any
  // failure, after `timeoutMs`, or as soon as `keepGoing` says false; the
  // first request then connects as usual. False when nothing was opened.
  bool preconnect(const std::string& host, uint16_t port, uint32_t timeoutMs, const std::function<bool()>& keepGoing);
  bool hasPreconnected() const { return preFd_.valid(); }

  // libcurl's socket hooks: the preconnected socket when it suits `peer`,
  // else a new socket; and whether the socket given is already connected.
  int openSocket(int family, int socktype, int protocol, const void* peer, size_t peerLength);
  bool takeAlreadyConnected(int fd);

 private:
  static size_t HeaderThunk(char* data, size_t size, size_t count, void* self);
  static size_t BodyThunk(char* data, size_t size, size_t count, void* self);
  static int ProgressThunk(void* self, int64_t, int64_t, int64_t, int64_t);
  void dropPreconnected();

  void* handle_ = nullptr;  // the configured template of every request's handle
  void* share_ = nullptr;   // the connection cache
  bool freshConnect_ = false;
  HttpSink* sink_ = nullptr;
  HttpHead head_;
  std::string etag_, lastModified_;
  std::string validator_;
  std::string contentRange_;  // the raw Content-Range value of the last head
  bool headDone_ = false;
  bool statusLineNext_ = true;  // the next header line begins a head
  bool aborted_ = false;
  char errorText_[256] = {};
  // A connection opened by preconnect and not yet handed to libcurl.
  platform::UniqueFd preFd_;
  std::string prePeer_;  // its sockaddr bytes
  int handedFd_ = -1;    // handed to libcurl, already connected
};

// Initialises libcurl once per process (thread-safe).
void EnsureCurlReady();

}  // namespace engine
