/*
 * A loopback HTTP/1.1 server runs on background threads. The constructor opens the listener and
 * starts AcceptLoop, which spawns one Serve worker per accepted connection. Serve reads each
 * request head and, under `lock_`, picks the body, ETag, rate and at most one matching fault, then
 * records the request. It then writes the head and body through SendAll, which throttles the
 * output and counts body bytes. All shared state is guarded by `lock_`, `cv_` wakes pauses, stalls
 * and byte waiters, and the destructor raises `stopping_` and then joins the acceptor before any
 * worker.
 */
#include "tests/support/HttpTestOrigin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace testsupport {

namespace {
// A listening socket on 127.0.0.1:`port` (0 = any); -1 on failure.
int Listen(uint16_t& port) {
  // Close-on-exec keeps the listening socket out of child processes.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; ReopenListener passes the earlier port so the same
  // one is bound again.
  address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Reads back the bound port, so a caller that asked for 0 learns the ephemeral port actually
  // chosen.
  port = ntohs(address.sin_port);
  return fd;
}
}  // namespace

// The body is a shared pointer to const, so a worker keeps the body it started with while SetBody
// or a pending change swaps in another.
HttpTestOrigin::HttpTestOrigin(std::string body) : body_(std::make_shared<const std::string>(std::move(body))) {
  // `listener_` and `port_` are set before the acceptor thread exists, so no lock is needed yet.
  listener_ = Listen(port_);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

// shutdown instead of close: the worker owning each socket still closes it itself, and its blocked
// recv or send fails so the answer in progress ends early.
void HttpTestOrigin::DropConnections() {
  std::lock_guard<std::mutex> guard(lock_);
  for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
}

bool HttpTestOrigin::ReopenListener() {
  std::lock_guard<std::mutex> guard(lock_);
  if (listener_ >= 0) return true;
  // A local copy, because Listen overwrites its argument; `port_` stays as it was, and bind may
  // fail if the port was taken meanwhile.
  uint16_t port = port_;
  listener_ = Listen(port);
  return listener_ >= 0;
}

void HttpTestOrigin::SetETag(std::string etag) {
  std::lock_guard<std::mutex> guard(lock_);
  etag_ = std::move(etag);
}

// Applied lazily: Serve checks the byte threshold when each new request arrives, so an answer
// already being sent keeps the old body.
void HttpTestOrigin::ChangeBodyAfter(uint64_t afterBytes, std::string body, std::string etag) {
  std::lock_guard<std::mutex> guard(lock_);
  changeAfter_ = afterBytes;
  nextBody_ = std::make_shared<const std::string>(std::move(body));
  nextETag_ = std::move(etag);
}

void HttpTestOrigin::ChangeBodyAfterRequests(size_t requests, std::string body, std::string etag) {
  std::lock_guard<std::mutex> guard(lock_);
  // Disables the byte trigger; with `requests` 0 the request trigger is also off, so the body then
  // never changes.
  changeAfter_ = UINT64_MAX;
  changeAfterRequests_ = requests;
  nextBody_ = std::make_shared<const std::string>(std::move(body));
  nextETag_ = std::move(etag);
}

HttpTestOrigin::~HttpTestOrigin() {
  // Raised first and atomic, so every loop sees it without taking the lock.
  stopping_ = true;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
  }
  // Wakes Pause and stall waits so workers notice `stopping_` at once.
  cv_.notify_all();
  // The acceptor is joined before the worker list is taken, because AcceptLoop may still append to
  // `workers_` until it exits.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Swapped out under the lock but joined outside it, since each worker takes `lock_` at the end
    // of Serve and would deadlock otherwise.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  std::lock_guard<std::mutex> guard(lock_);
  if (listener_ >= 0) ::close(listener_);
}

std::string HttpTestOrigin::Url(const std::string& path) const {
  // `port_` is read without the lock; only the constructor writes it.
  return "HTTP://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestOrigin::SetBody(std::string body) {
  std::lock_guard<std::mutex> guard(lock_);
  body_ = std::make_shared<const std::string>(std::move(body));
}

void HttpTestOrigin::AddFault(const OriginFault& fault) {
  std::lock_guard<std::mutex> guard(lock_);
  faults_.push_back(fault);
}

void HttpTestOrigin::ClearFaults() {
  std::lock_guard<std::mutex> guard(lock_);
  faults_.clear();
}

void HttpTestOrigin::SetRate(uint64_t bytesPerSecond) {
  std::lock_guard<std::mutex> guard(lock_);
  rate_ = bytesPerSecond;
}

void HttpTestOrigin::CloseListener() {
  std::lock_guard<std::mutex> guard(lock_);
  // AcceptLoop polls a copy of the descriptor outside the lock, so its poll may fail on the closed
  // socket; it then sees -1 on its next pass.
  if (listener_ >= 0) {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    listener_ = -1;
  }
}

void HttpTestOrigin::ReleaseStalls() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Each stalled worker remembers the generation at its request start, so bumping it ends every
    // stall begun before this call but none begun after.
    ++stallGeneration_;
  }
  cv_.notify_all();
}

std::vector<OriginRequest> HttpTestOrigin::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

size_t HttpTestOrigin::RequestCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_.size();
}

uint64_t HttpTestOrigin::BytesServed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bytesServed_;
}

bool HttpTestOrigin::WaitForBytesServed(uint64_t bytes, int timeoutMs) const {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate is rechecked on each notify (SendAll notifies after every counted chunk); the
  // result is false on timeout.
  return cv_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return bytesServed_ >= bytes; });
}

void HttpTestOrigin::AcceptLoop() {
  // Each pass re-reads `listener_` under the lock, so CloseListener and ReopenListener take effect
  // on the next pass.
  while (!stopping_) {
    int listener;
    {
      std::lock_guard<std::mutex> guard(lock_);
      listener = listener_;
    }
    if (listener < 0) {
      Pause(20);
      continue;
    }
    pollfd p{listener, POLLIN, 0};
    // The 50 ms timeout bounds how long `stopping_` goes unchecked.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Disables Nagle so small heads and chunks leave at once.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> guard(lock_);
    // Checked under the same lock the destructor takes to swap out `workers_`, so no thread is
    // added after that swap.
    if (stopping_) {
      ::close(fd);
      break;
    }
    clients_.push_back(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

bool HttpTestOrigin::Pause(int ms) {
  std::unique_lock<std::mutex> guard(lock_);
  // Sleeps up to `ms` but wakes early on stop; false tells the caller to abandon its answer.
  cv_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
  return !stopping_;
}

bool HttpTestOrigin::SendAll(int fd, const char* data, size_t length, size_t request, uint64_t rate, bool countBody) {
  auto begin = std::chrono::steady_clock::now();
  size_t sent = 0;
  while (sent < length) {
    if (stopping_) return false;
    // Without a rate the chunk is 64 KiB; with one it is a twentieth of a second's worth, at least
    // 1024 bytes, e.g. 10000 B/s gives 500, raised to 1024.
    size_t chunk = std::min<size_t>(length - sent, rate ? std::max<uint64_t>(1024, rate / 20) : 65536);
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
    ssize_t n = ::send(fd, data + sent, chunk, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
    // Only body bytes are counted; heads, chunk framing and error bodies pass false.
    if (countBody) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        requests_[request].bytesSent += static_cast<uint64_t>(n);
        bytesServed_ += static_cast<uint64_t>(n);
      }
      cv_.notify_all();
    }
    if (rate) {
      // Paced against the start time so the average converges on the rate: after 1024 bytes at
      // 10000 B/s the due time is 102400 µs after `begin`.
      auto due = begin + std::chrono::microseconds(sent * 1000000 / rate);
      auto now = std::chrono::steady_clock::now();
      // The +1 ms rounds up the truncated wait; a false Pause means stopping.
      if (due > now && !Pause(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1))
        return false;
    }
  }
  return true;
}

namespace {
// Fills an inclusive range for a body of `size` bytes, or returns false for 416. With size 1000,
// "bytes=900-2000" gives 900-999, and "bytes=1000-" gives start 1000 past end 999, so false.
bool ParseRange(const std::string& value, uint64_t size, uint64_t& start, uint64_t& end) {
  const char* p = value.c_str();
  while (*p == ' ') ++p;
  if (strncasecmp(p, "bytes=", 6) != 0) return false;
  p += 6;
  char* stop = nullptr;
  start = std::strtoull(p, &stop, 10);
  if (*stop != '-') return false;
  p = stop + 1;
  // An open end runs to the last byte; the CR check covers a value still ending in one.
  if (*p == '\0' || *p == '\r') end = size ? size - 1 : 0;
  else end = std::strtoull(p, &stop, 10);
  if (end >= size) end = size ? size - 1 : 0;
  return start <= end && start < size;
}
}  // namespace

void HttpTestOrigin::Serve(int fd) {
  std::string pending;
  char buffer[8192];
  bool open = true;
  while (open && !stopping_) {
    size_t headEnd;
    // Bytes after the blank line stay in `pending` and start the next request on this keep-alive
    // connection.
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      // A 100 ms poll so `stopping_` is rechecked while the client is idle.
      int ready = ::poll(&p, 1, 100);
      if (stopping_) break;
      if (ready <= 0) continue;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // Zero means the peer closed; the connection ends without another answer.
      if (n <= 0) {
        open = false;
        break;
      }
      pending.append(buffer, static_cast<size_t>(n));
    }
    if (!open || stopping_) break;
    std::string head = pending.substr(0, headEnd);
    pending.erase(0, headEnd + 4);

    OriginRequest record;
    // The path lies between the first two spaces, e.g. "GET /file.bin HTTP/1.1" gives "/file.bin".
    size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    record.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string rangeValue, ifRange, acceptEncoding;
    size_t lineStart = head.find("\r\n");
    while (lineStart != std::string::npos) {
      size_t next = head.find("\r\n", lineStart + 2);
      std::string line = head.substr(lineStart + 2, next == std::string::npos ? std::string::npos : next - lineStart - 2);
      // Range is matched without the blank, but If-Range and Accept-Encoding need exactly one
      // blank after the colon to be seen.
      if (strncasecmp(line.c_str(), "range:", 6) == 0) rangeValue = line.substr(6);
      if (strncasecmp(line.c_str(), "if-range: ", 10) == 0) ifRange = line.substr(10);
      if (strncasecmp(line.c_str(), "accept-encoding: ", 17) == 0) acceptEncoding = line.substr(17);
      lineStart = next;
    }
    std::shared_ptr<const std::string> body;
    OriginFault fault;
    uint64_t rate;
    size_t index;
    uint64_t stallGeneration;
    // Ranged means the header was present, even if its value does not parse.
    bool ranged = !rangeValue.empty();
    int64_t askedStart = -1;
    if (ranged) {
      const char* eq = std::strchr(rangeValue.c_str(), '=');
      if (eq) askedStart = std::strtoll(eq + 1, nullptr, 10);
    }
    record.ifRange = ifRange;
    record.acceptEncoding = acceptEncoding;
    std::string etag;
    {
      std::lock_guard<std::mutex> guard(lock_);
      // The request trigger wins when set; this request is not yet recorded, so
      // ChangeBodyAfterRequests(2, ...) first applies to the third request.
      const bool changeNow = changeAfterRequests_ ? requests_.size() >= changeAfterRequests_ : bytesServed_ >= changeAfter_;
      if (nextBody_ && changeNow) {
        body_ = std::move(nextBody_);
        etag_ = nextETag_;
        // Cleared so each scheduled change happens once.
        nextBody_.reset();
      }
      body = body_;
      etag = etag_;
      rate = rate_;
      stallGeneration = stallGeneration_;
      for (auto& f : faults_) {
        // A count of 0 means used up; a negative count is never decremented, so that fault matches
        // every time.
        if (f.count == 0 || (f.rangedOnly && !ranged) || (f.plainOnly && ranged)) continue;
        if (f.onlyStart >= 0 && askedStart != f.onlyStart) continue;
        if (f.count > 0) --f.count;
        // A copy, so later ClearFaults or count changes leave this answer alone.
        fault = f;
        break;
      }
      index = requests_.size();
      // Recorded before any byte is sent, so RequestCount includes answers in progress; `index`
      // stays valid because records are only appended.
      requests_.push_back(record);
    }
    uint64_t start = 0, end = body->empty() ? 0 : body->size() - 1;
    int status = 200;
    // Compared verbatim, quotes included.
    bool stale = !ifRange.empty() && ifRange != etag;  // If-Range did not hold: the whole body
    // kFullBodyForRange, kDynamic and a stale If-Range all answer a ranged request with 200 and
    // the whole body.
    if (ranged && fault.kind != OriginFault::kFullBodyForRange && fault.kind != OriginFault::kDynamic && !stale) {
      if (ParseRange(rangeValue, body->size(), start, end)) status = 206;
      else status = 416;
    }
    if (fault.kind == OriginFault::kStatus) status = fault.status;
    if (fault.kind == OriginFault::kRedirectLoop) status = 302;
    // E.g. asking 0-999 of a 10000-byte body with shift 4096 yields 4096-5095; near the end both
    // bounds are clamped, so the range sent shrinks.
    if (status == 206 && fault.kind == OriginFault::kShiftedRange) {
      // Other bytes than asked, and honestly labelled as such.
      uint64_t length = end - start + 1;
      start = std::min<uint64_t>(start + fault.shift, body->size() - 1);
      end = std::min<uint64_t>(start + length - 1, body->size() - 1);
    }
    // No body bytes for 302, 416 or other errors, nor for an empty body, where `end - start + 1`
    // would be 1.
    uint64_t length = (status == 200 || status == 206) && !body->empty() ? end - start + 1 : 0;
    std::string response = "HTTP/1.1 " + std::to_string(status) + (status < 300 ? " OK" : " Error") + "\r\n";
    // The leading blank makes this line a continuation of the status line.
    if (fault.kind == OriginFault::kFoldedHead) response += " X-Folded: 1\r\n";
    if (fault.kind == OriginFault::kHttpLikeHeader) response += "HTTP/1.1-Note: 0\r\n";
    if (status == 206)
      response += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
                  std::to_string(body->size()) + "\r\n";
    if (!etag.empty() && status < 300) response += "ETag: " + etag + "\r\n";
    if (status == 302) response += "Location: " + record.path + "\r\n";
    if (fault.kind == OriginFault::kStatus && fault.retryAfter >= 0)
      response += "Retry-After: " + std::to_string(fault.retryAfter) + "\r\n";
    if (fault.kind == OriginFault::kGzip && strcasecmp(acceptEncoding.c_str(), "identity") != 0)
      response += "Content-Encoding: gzip\r\n";
    if (status == 416) response += "Content-Range: bytes */" + std::to_string(body->size()) + "\r\n";
    std::string errorBody = status >= 300 ? "error\n" : "";
    bool closeAfter = false;
    // No length at all: the body ends when the connection closes.
    if (fault.kind == OriginFault::kNoLength || fault.kind == OriginFault::kDynamic) {
      response += "Connection: close\r\n";
      closeAfter = true;
    } else if (fault.kind == OriginFault::kWrongLength) {
      // E.g. 1000 real bytes with delta 1 announce 1001.
      response += "Content-Length: " + std::to_string(static_cast<int64_t>(length) + fault.lengthDelta) + "\r\n";
      response += "Connection: close\r\n";
      closeAfter = true;
    } else if (fault.kind == OriginFault::kChunkedTrailer && status < 300) {
      response += "Transfer-Encoding: chunked\r\nTrailer: X-Checksum\r\n";
    } else {
      response += "Content-Length: " + std::to_string(status >= 300 ? errorBody.size() : length) + "\r\n";
    }
    response += "\r\n";
    {
      std::lock_guard<std::mutex> guard(lock_);
      // The range actually served is stored only now, after any shift.
      requests_[index].ranged = ranged;
      requests_[index].start = start;
      requests_[index].end = end;
      requests_[index].status = status;
    }
    if (fault.kind == OriginFault::kLateHead && !Pause(fault.delayMs)) break;
    if (!SendAll(fd, response.data(), response.size(), index, 0, false)) break;
    // Error answers keep the connection open and are marked finished once their short body is
    // written.
    if (status >= 300) {
      if (!SendAll(fd, errorBody.data(), errorBody.size(), index, 0, false)) break;
      std::lock_guard<std::mutex> guard(lock_);
      requests_[index].finished = true;
      continue;
    }
    uint64_t toSend = length;
    if (fault.kind == OriginFault::kCloseEarly || fault.kind == OriginFault::kStall)
      toSend = fault.shortBy > 0 ? (length > fault.shortBy ? length - fault.shortBy : 0) : std::min(length, fault.afterBytes);
    // The fault's rate overrides SetRate for this answer only.
    if (fault.kind == OriginFault::kSlow) rate = fault.bytesPerSecond;
    if (fault.kind == OriginFault::kChunkedTrailer) {
      // One chunk with the whole answer, the last chunk, a trailer, the end.
      char size[32];
      std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(toSend));
      const std::string tail = "\r\n0\r\nX-Checksum: 0\r\n\r\n";
      if (toSend > 0 && !SendAll(fd, size, std::strlen(size), index, 0, false)) break;
      if (!SendAll(fd, body->data() + start, toSend, index, rate, true)) break;
      // With nothing to send no chunk was opened, so the leading CRLF is dropped and the output
      // starts with the last chunk.
      const std::string end = toSend > 0 ? tail : tail.substr(2);
      if (!SendAll(fd, end.data(), end.size(), index, 0, false)) break;
      std::lock_guard<std::mutex> guard(lock_);
      requests_[index].finished = true;
      continue;
    }
    if (!SendAll(fd, body->data() + start, toSend, index, rate, true)) break;
    if (fault.kind == OriginFault::kStall) {
      std::unique_lock<std::mutex> guard(lock_);
      // Waits until ReleaseStalls bumps the generation or the origin stops, then closes the
      // connection unfinished.
      cv_.wait(guard, [&] { return stopping_ || stallGeneration_ != stallGeneration; });
      break;
    }
    // Connection-ending answers leave `finished` false.
    if (fault.kind == OriginFault::kCloseEarly || closeAfter) break;
    std::lock_guard<std::mutex> guard(lock_);
    requests_[index].finished = true;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // Removed under the lock before close, so DropConnections and the destructor never shut down a
  // descriptor number reused elsewhere.
  clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
  ::close(fd);
}

}  // namespace testsupport
