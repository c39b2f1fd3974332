// A small HTTP/1.1 origin for tests: listens on 127.0.0.1 (ephemeral port),
// serves one body at any path with Range support and keep-alive, and can
// misbehave on purpose. Every request is recorded (range, status, bytes sent).
//
//   testsupport::HttpTestOrigin origin(body);
//   origin.AddFault({.kind = OriginFault::kCloseEarly, .afterBytes = 1000, .rangedOnly = true, .count = 1});
//   std::string url = origin.Url();   // "HTTP://127.0.0.1:<port>/file.bin"
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct OriginFault {
  enum Kind {
    kNone,
    kFullBodyForRange,  // 200 with the whole body to a ranged request
    kCloseEarly,        // right head, then the connection closes after `afterBytes`
    kStall,             // right head, `afterBytes`, then nothing until ReleaseStalls
    kStatus,            // answers `status` with a short body
    kWrongLength,       // announces real length + `lengthDelta`, sends the real bytes, closes
    kNoLength,          // no Content-Length; the body ends with the connection
    kSlow,              // sends at `bytesPerSecond`
    kShiftedRange,      // 206 whose Content-Range (and bytes) start `shift` bytes further on
    kRedirectLoop,      // 302 to the same path, for ever
    kGzip,              // labels the bytes Content-Encoding: gzip unless asked for identity
    kDynamic,           // 200 with the whole body, no Content-Length, ranges ignored (a made-up answer)
    kFoldedHead,        // the first header line is folded (begins with a blank)
    kLateHead,          // the right answer, its head sent only after `delayMs`
    kHttpLikeHeader,    // a header line inside the head that begins "HTTP/"
    kChunkedTrailer,    // the body chunked, followed by a trailer header
  };
  Kind kind = kNone;
  uint64_t afterBytes = 0;
  int status = 404;
  int64_t lengthDelta = 1;
  uint64_t bytesPerSecond = 0;
  bool rangedOnly = false;  // only requests with a Range header
  bool plainOnly = false;   // only requests without one (the length probe)
  int count = -1;           // number of requests it applies to; -1 = all
  int64_t onlyStart = -1;   // only ranged requests that begin at this offset
  uint64_t shortBy = 0;     // kCloseEarly: closes this many bytes before the end (instead of afterBytes)
  uint64_t shift = 4096;    // kShiftedRange
  int retryAfter = -1;      // kStatus: sends Retry-After with this many seconds
  int delayMs = 0;          // kLateHead
};

struct OriginRequest {
  std::string path;
  bool ranged = false;
  uint64_t start = 0, end = 0;  // inclusive range asked for
  int status = 0;
  uint64_t bytesSent = 0;       // body bytes written to the socket
  bool finished = false;
  std::string ifRange;          // the If-Range header, if any
  std::string acceptEncoding;   // the Accept-Encoding header, if any
};

class HttpTestOrigin {
 public:
  explicit HttpTestOrigin(std::string body);
  ~HttpTestOrigin();
  HttpTestOrigin(const HttpTestOrigin&) = delete;
  HttpTestOrigin& operator=(const HttpTestOrigin&) = delete;

  uint16_t port() const { return port_; }
  // "HTTP://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path = "/file.bin") const;

  void SetBody(std::string body);
  // Every answer carries `etag` (empty: none); a ranged request whose If-Range
  // differs from it is answered 200 with the whole body.
  void SetETag(std::string etag);
  // Once `afterBytes` body bytes have been served, the next request finds
  // `body` with `etag` (the file changes on the origin).
  void ChangeBodyAfter(uint64_t afterBytes, std::string body, std::string etag);
  // The same, for every request after the first `requests` ones (whatever
  // was sent by then).
  void ChangeBodyAfterRequests(size_t requests, std::string body, std::string etag);
  // Faults are tried in the order added; the first that matches a request
  // (and has count left) applies to it.
  void AddFault(const OriginFault& fault);
  void ClearFaults();
  // Rate of every answer, per connection; 0 = as fast as possible.
  void SetRate(uint64_t bytesPerSecond);
  // Closes the listening socket: new connections are refused.
  void CloseListener();
  // Cuts every open connection (answers in progress end early).
  void DropConnections();
  // Listens again on the same port after CloseListener.
  bool ReopenListener();
  // Ends every stalled answer (its connection is closed).
  void ReleaseStalls();

  std::vector<OriginRequest> Requests() const;
  size_t RequestCount() const;
  uint64_t BytesServed() const;
  // Waits (bounded by `timeoutMs`) until at least `bytes` body bytes were sent.
  bool WaitForBytesServed(uint64_t bytes, int timeoutMs) const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool SendAll(int fd, const char* data, size_t length, size_t request, uint64_t rate, bool countBody);
  bool Pause(int ms);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex lock_;
  mutable std::condition_variable cv_;
  std::shared_ptr<const std::string> body_;
  std::string etag_;
  uint64_t changeAfter_ = 0;
  size_t changeAfterRequests_ = 0;  // 0: by bytes
  std::shared_ptr<const std::string> nextBody_;
  std::string nextETag_;
  std::vector<OriginFault> faults_;
  std::vector<OriginRequest> requests_;
  std::vector<std::thread> workers_;
  std::vector<int> clients_;
  uint64_t rate_ = 0;
  uint64_t stallGeneration_ = 0;
  uint64_t bytesServed_ = 0;
};

}  // namespace testsupport
