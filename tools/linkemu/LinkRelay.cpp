/*
 * Runs the emulated link as one epoll loop on the calling thread. Each pass of Run() first starts
 * any upstream connects that are due. It then reads sockets into each flow's bottleneck queue,
 * lets Shape() move what the token buckets allow onto the delayed wire, and writes the pieces
 * whose delay has passed. Finally it recomputes epoll interest and the earliest wake time before
 * waiting. Epoll events only set a connection's readable, writable and hung-up flags, and the I/O
 * itself waits for the next pass. Each epoll key is id * 2 + side, so one lookup finds both the
 * connection and the socket.
 */
#include "tools/linkemu/LinkRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace linkemu {
namespace {

// Fixed epoll keys. Connection ids start at nextId_ = 2, so the smallest connection key is 2 * 2 +
// 0 = 4 and never collides with these.
constexpr uint64_t kListenKey = 0;
constexpr uint64_t kStopKey = 1;
constexpr uint64_t kReportKey = 2;
// A read of at least a quarter of this (64 KiB) hands the buffer itself to the queue. Smaller
// reads are copied out of scratch_.
constexpr size_t kReadSize = 256 * 1024;
constexpr size_t kQuantum = 16 * 1024;  // shared tokens handed out per turn
// Bounds the reads per flow and pass, so one busy socket cannot keep the loop from shaping,
// writing and waiting.
constexpr int kReadsPerPass = 8;
// Side indexes for fd, readable, writable, hungUp, registered and mask. Each is also the flow that
// reads that side.
constexpr int kClient = 0;
constexpr int kUpstream = 1;

// Monotonic nanoseconds, the single clock behind connectAt, the delay lines, the buckets and the
// time limit, so wall-clock changes do not shift them.
int64_t NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Both the listening socket and the upstream connection are bound to loopback only.
sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Disables Nagle, so the relay's own sends add no batching delay on top of the emulated one.
void NoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

// One direction of a connection: dir 0 reads the client and writes upstream,
// dir 1 reads upstream and writes the client. Flow `dir` reads side `dir`
// and writes side `1 - dir`.
struct CLinkRelay::Flow {
  CDelayLine queue;  // bottleneck queue, before the shaper
  CDelayLine wire;   // after the shaper, held for the delay
  CTokenBucket bucket;
  bool ended = false;      // end of stream read from the source
  bool delivered = false;  // end of stream passed on (half-close done)
};

// kWaiting holds an accepted client until connectAt. In kConnecting, a non-blocking upstream
// connect is pending. In kOpen, both flows are relayed. readable and writable stay set until a
// read or send hits EAGAIN. mask and registered mirror what epoll currently holds for each fd.
struct CLinkRelay::Conn {
  enum State { kWaiting, kConnecting, kOpen };
  uint64_t id = 0;
  State state = kWaiting;
  int64_t connectAt = 0;
  UniqueFd fd[2];
  bool readable[2] = {false, false};
  bool writable[2] = {true, true};
  bool hungUp[2] = {false, false};
  bool registered[2] = {false, false};
  uint32_t mask[2] = {0, 0};
  bool failed = false;
  Flow flow[2];
};

// stop_ and report_ are eventfds, so a signal handler only needs a write() to wake the epoll wait.
// The shared buckets start full, at burst bytes.
CLinkRelay::CLinkRelay(const LinkOptions& options)
    : options_(options), delayNs_(options.delayMs * 1000000) {
  stop_.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  report_.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  const int64_t now = NowNs();
  for (int dir = 0; dir < 2; ++dir) shared_[dir] = CTokenBucket(options_.rate, options_.burst, now);
}

CLinkRelay::~CLinkRelay() = default;

// Port 0 lets the kernel choose, and getsockname reads back the port actually bound. On any
// failure the local fd closes and listen_ stays invalid, so Run() returns -1.
int CLinkRelay::Listen() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return -1;
  int one = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = Loopback(options_.listenPort);
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  if (::listen(fd.Get(), 128) != 0) return -1;
  socklen_t len = sizeof addr;
  if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  listen_ = std::move(fd);
  return ntohs(addr.sin_port);
}

void CLinkRelay::Stop() {
  const uint64_t one = 1;
  // write() is async-signal-safe; a full counter already means "stop".
  [[maybe_unused]] ssize_t n = ::write(stop_.Get(), &one, sizeof one);
}

// An eventfd read returns and clears the whole counter, so several requests made before Run()
// reads it produce one report.
void CLinkRelay::RequestReport() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(report_.Get(), &one, sizeof one);
}

void CLinkRelay::PrintStats(const RelayStats& stats) {
  std::fprintf(stderr, "auro-linkemu: %llu connections, %llu bytes up, %llu bytes down\n",
               static_cast<unsigned long long>(stats.connections), static_cast<unsigned long long>(stats.bytesUp),
               static_cast<unsigned long long>(stats.bytesDown));
}

// The listener is level-triggered, so accepting until accept4 fails empties the backlog. Each
// client is registered with an empty mask, so while it waits for its upstream connect epoll
// reports only hang-up or error.
void CLinkRelay::Accept(int64_t now) {
  for (;;) {
    UniqueFd fd(::accept4(listen_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.Valid()) return;  // EAGAIN, or a failed accept: try again on the next event
    NoDelay(fd.Get());
    auto conn = std::make_unique<Conn>();
    conn->id = nextId_++;
    // The handshake costs one round trip before the client's bytes can leave.
    conn->connectAt = now + 2 * delayNs_;
    conn->fd[kClient] = std::move(fd);
    // Per-connection buckets start full. With perConnRate 0 they never limit.
    for (int dir = 0; dir < 2; ++dir) conn->flow[dir].bucket = CTokenBucket(options_.perConnRate, options_.burst, now);
    epoll_event ev{};
    ev.events = 0;
    ev.data.u64 = conn->id * 2 + kClient;
    // On failure, conn and its client fd are destroyed at the end of this iteration, which closes
    // the client.
    if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, conn->fd[kClient].Get(), &ev) != 0) continue;
    conn->registered[kClient] = true;
    ++stats_.connections;
    conns_.emplace(conn->id, std::move(conn));
  }
}

// Any failure only sets failed. Run() erases the connection later in the same pass, closing the
// client. EINPROGRESS is the normal result of a non-blocking connect, and its outcome arrives as
// EPOLLOUT on the upstream key.
void CLinkRelay::StartConnect(Conn& conn) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) {
    conn.failed = true;
    return;
  }
  NoDelay(fd.Get());
  sockaddr_in addr = Loopback(options_.upstreamPort);
  const int rc = ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && errno != EINPROGRESS) {
    conn.failed = true;
    return;
  }
  epoll_event ev{};
  ev.events = EPOLLOUT;
  ev.data.u64 = conn.id * 2 + kUpstream;
  if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd.Get(), &ev) != 0) {
    conn.failed = true;
    return;
  }
  conn.registered[kUpstream] = true;
  conn.mask[kUpstream] = EPOLLOUT;
  // The fd moves into the connection only after epoll accepted it, so on every failure path above
  // it closes here.
  conn.fd[kUpstream] = std::move(fd);
  conn.state = Conn::kConnecting;
}

// Called on the first upstream event while connecting; SO_ERROR tells whether the connect
// succeeded. Both sides are then marked readable and writable, so the next pass tries I/O
// directly, and only an EAGAIN makes UpdateInterest ask epoll.
void CLinkRelay::FinishConnect(Conn& conn) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(conn.fd[kUpstream].Get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
    conn.failed = true;
    return;
  }
  conn.state = Conn::kOpen;
  conn.readable[kClient] = conn.readable[kUpstream] = true;
  conn.writable[kClient] = conn.writable[kUpstream] = true;
}

// Reads side dir into flow dir's queue until end of stream, EAGAIN, a queue of at least
// queueBytes, or kReadsPerPass reads. The limit is checked before each read, so the queue can
// exceed it by up to one 256 KiB read. Returns false only on a hard receive error.
bool CLinkRelay::ReadFlow(Conn& conn, int dir, int64_t now) {
  Flow& flow = conn.flow[dir];
  const int fd = conn.fd[dir].Get();
  for (int i = 0; i < kReadsPerPass; ++i) {
    if (flow.ended || !conn.readable[dir] || flow.queue.Bytes() >= options_.queueBytes) return true;
    scratch_.resize(kReadSize);
    const ssize_t n = ::recv(fd, scratch_.data(), scratch_.size(), 0);
    if (n >= static_cast<ssize_t>(kReadSize / 4)) {
      // Large reads keep their buffer (no copy); small ones are copied out.
      ByteBuffer piece = std::move(scratch_);
      piece.resize(static_cast<size_t>(n));
      flow.queue.Push(std::move(piece), now);
      // The moved-from scratch_ is reset here, and the resize at the top of the next read
      // allocates a fresh buffer.
      scratch_ = ByteBuffer();
    } else if (n > 0) {
      flow.queue.Push(ByteBuffer(scratch_.data(), scratch_.data() + n), now);
    } else if (n == 0) {
      // End of stream is queued as a marker, so it passes shaping and delay behind every byte read
      // before it.
      flow.ended = true;
      flow.queue.PushEnd(now);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A hung-up socket gets no more epoll events, so it stays readable and is read again on each
      // pass until recv returns 0 or fails.
      if (!conn.hungUp[dir]) conn.readable[dir] = false;
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

void CLinkRelay::Shape(int dir, int64_t now) {
  CTokenBucket& shared = shared_[dir];
  shared.Refill(now);
  // This is the smallest grant a front piece waits for. With the default burst of 65536 it is
  // 16384 (the quantum), and with burst 20000 it is 10000.
  const uint64_t unit = std::min<uint64_t>(kQuantum, options_.burst / 2);
  // Moves what the buckets allow from the queue to the wire; with a shared
  // bucket at most one quantum per call, so that connections take turns.
  auto serve = [&](Flow& flow) -> bool {
    bool moved = false;
    while (flow.queue.FrontReady(now)) {
      const Piece& front = flow.queue.Front();
      // End markers cost no tokens.
      if (front.end) {
        flow.queue.Take(0);
        flow.wire.PushEnd(now + delayNs_);
        moved = true;
        continue;
      }
      const uint64_t avail = std::min(shared.Available(), flow.bucket.Available());
      // Take a 40000-byte front with unit 16384 and 20000 tokens. 20000 >= 16384, so the grant is
      // 20000, or 16384 under a shared limit, and the rest stays queued.
      if (avail < std::min<uint64_t>(front.Size(), unit)) break;
      uint64_t grant = std::min<uint64_t>(front.Size(), avail);
      if (shared.Limited()) grant = std::min<uint64_t>(grant, kQuantum);
      Piece piece = flow.queue.Take(grant);
      shared.Consume(grant);
      flow.bucket.Consume(grant);
      flow.wire.Push(std::move(piece.data), now + delayNs_);
      moved = true;
      // Under a shared limit each connection gets one grant per turn, which lets the round-robin
      // reach the next one.
      if (shared.Limited()) break;
    }
    return moved;
  };
  for (auto& [id, conn] : conns_) conn->flow[dir].bucket.Refill(now);
  // Without a shared limit there is nothing to divide, so every open connection is served as far
  // as its own bucket allows, in id order.
  if (!shared.Limited()) {
    for (auto& [id, conn] : conns_)
      if (conn->state == Conn::kOpen) serve(conn->flow[dir]);
    return;
  }
  // Round-robin, starting after the connection served last.
  bool progress = true;
  while (progress) {
    progress = false;
    auto start = conns_.upper_bound(cursor_[dir]);
    for (size_t n = 0; n < conns_.size(); ++n, ++start) {
      if (start == conns_.end()) start = conns_.begin();
      Conn& conn = *start->second;
      if (conn.state != Conn::kOpen) continue;
      if (serve(conn.flow[dir])) {
        cursor_[dir] = conn.id;
        progress = true;
      }
    }
  }
}

// Sends flow dir's ready wire pieces to side 1 - dir until none is ready or the socket would
// block. A partial send drops only the bytes sent, and the rest stays at the front. An end marker
// becomes SHUT_WR after the same delay as the bytes. Returns false on any other send result.
bool CLinkRelay::WriteFlow(Conn& conn, int dir, int64_t now) {
  Flow& flow = conn.flow[dir];
  const int side = 1 - dir;
  const int fd = conn.fd[side].Get();
  while (flow.wire.FrontReady(now) && conn.writable[side]) {
    const Piece& front = flow.wire.Front();
    if (front.end) {
      ::shutdown(fd, SHUT_WR);
      flow.wire.Drop(0);
      flow.delivered = true;
      return true;
    }
    const ssize_t n = ::send(fd, front.data.data() + front.offset, front.Size(), MSG_NOSIGNAL);
    if (n > 0) {
      (dir == 0 ? stats_.bytesUp : stats_.bytesDown) += static_cast<uint64_t>(n);
      flow.wire.Drop(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      conn.writable[side] = false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// Asks for EPOLLIN only after a read stopped on EAGAIN with room left in the queue, and for
// EPOLLOUT only after a send blocked while a ready wire piece waits. Otherwise the loop drives the
// socket itself, woken by NextWake's timer. A failed epoll_ctl fails the connection.
void CLinkRelay::UpdateInterest(Conn& conn, int side, int64_t now) {
  if (!conn.fd[side].Valid()) return;
  uint32_t want = 0;
  if (conn.state == Conn::kConnecting) {
    if (side == kUpstream) want = EPOLLOUT;
  } else if (conn.state == Conn::kOpen && !conn.hungUp[side]) {
    const Flow& in = conn.flow[side];
    const Flow& out = conn.flow[1 - side];
    if (!in.ended && !conn.readable[side] && in.queue.Bytes() < options_.queueBytes) want |= EPOLLIN;
    if (!conn.writable[side] && out.wire.FrontReady(now)) want |= EPOLLOUT;
  }
  // A hung-up socket reports EPOLLHUP whatever the mask; it is then read and
  // written until it fails, so it leaves the interest set.
  if (conn.hungUp[side]) {
    if (conn.registered[side]) {
      ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, conn.fd[side].Get(), nullptr);
      conn.registered[side] = false;
    }
    return;
  }
  // Skips the system call when the mask is unchanged.
  if (want == conn.mask[side] && conn.registered[side]) return;
  epoll_event ev{};
  ev.events = want;
  ev.data.u64 = conn.id * 2 + static_cast<uint64_t>(side);
  if (::epoll_ctl(epoll_.Get(), conn.registered[side] ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, conn.fd[side].Get(), &ev) == 0) {
    conn.registered[side] = true;
    conn.mask[side] = want;
  } else {
    conn.failed = true;
  }
}

// Returns connectAt while waiting, now if a read or a ready write can proceed, or otherwise the
// earliest queue or wire release. For a queue front that is already released, it returns the
// refill time for min(size, unit) tokens, at least 1 ns ahead. For example, needing 16384 tokens
// with 6384 present at 1,000,000 B/s gives 10 ms.
int64_t CLinkRelay::NextWake(Conn& conn, int64_t now) const {
  int64_t next = INT64_MAX;
  if (conn.state == Conn::kWaiting) return conn.connectAt;
  if (conn.state != Conn::kOpen) return next;
  const uint64_t unit = std::min<uint64_t>(kQuantum, options_.burst / 2);
  for (int dir = 0; dir < 2; ++dir) {
    const Flow& flow = conn.flow[dir];
    if (conn.readable[dir] && !flow.ended && flow.queue.Bytes() < options_.queueBytes) return now;
    if (!flow.queue.Empty()) {
      const Piece& front = flow.queue.Front();
      if (front.releaseNs > now) {
        next = std::min(next, front.releaseNs);
      } else {
        const uint64_t need = std::min<uint64_t>(front.Size(), unit);
        const int64_t wait = std::max(shared_[dir].NsUntil(need), flow.bucket.NsUntil(need));
        next = std::min(next, now + std::max<int64_t>(wait, 1));
      }
    }
    if (!flow.wire.Empty()) {
      const Piece& front = flow.wire.Front();
      if (front.releaseNs > now) next = std::min(next, front.releaseNs);
      else if (conn.writable[1 - dir]) return now;
    }
  }
  return next;
}

// Only records what epoll saw, and the I/O follows in the next pass. key / 2 is the connection id
// and key % 2 the side. Hang-up and error also count as readable and writable, so the next recv or
// send meets the condition and reports it.
void CLinkRelay::HandleEvent(uint64_t key, uint32_t events) {
  auto it = conns_.find(key / 2);
  if (it == conns_.end()) return;  // closed earlier in this batch
  Conn& conn = *it->second;
  const int side = static_cast<int>(key % 2);
  if (conn.state == Conn::kConnecting) {
    if (side == kUpstream) FinishConnect(conn);
    else if (events & (EPOLLHUP | EPOLLERR)) conn.failed = true;  // client gone before the link was up
    return;
  }
  if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) conn.readable[side] = true;
  if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) conn.writable[side] = true;
  if (events & (EPOLLHUP | EPOLLERR)) conn.hungUp[side] = true;
}

int CLinkRelay::Run() {
  if (!listen_.Valid() || !stop_.Valid() || !report_.Valid()) return -1;
  epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_.Valid()) return -1;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kListenKey;
  if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, listen_.Get(), &ev) != 0) return -1;
  ev.data.u64 = kStopKey;
  if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, stop_.Get(), &ev) != 0) return -1;
  ev.data.u64 = kReportKey;
  if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, report_.Get(), &ev) != 0) return -1;

  // next starts at this deadline each pass, so the time limit also bounds every wait.
  const int64_t deadline = NowNs() + options_.maxSeconds * 1000000000;
  epoll_event events[64];
  for (;;) {
    const int64_t now = NowNs();
    if (now >= deadline) {
      if (!options_.quiet) std::fprintf(stderr, "auro-linkemu: time limit of %lld s reached\n", static_cast<long long>(options_.maxSeconds));
      break;
    }
    // All reads happen before shaping, so every queue bids for the shared tokens in the same pass.
    for (auto& [id, conn] : conns_) {
      if (conn->state == Conn::kWaiting && conn->connectAt <= now) StartConnect(*conn);
      if (conn->state != Conn::kOpen || conn->failed) continue;
      for (int dir = 0; dir < 2 && !conn->failed; ++dir)
        if (!ReadFlow(*conn, dir, now)) conn->failed = true;
    }
    Shape(0, now);
    Shape(1, now);
    int64_t next = deadline;
    for (auto it = conns_.begin(); it != conns_.end();) {
      Conn& conn = *it->second;
      if (conn.state == Conn::kOpen && !conn.failed)
        for (int dir = 0; dir < 2 && !conn.failed; ++dir)
          if (!WriteFlow(conn, dir, now)) conn.failed = true;
      // A connection is finished once both directions have passed on their half-close, or on any
      // failure.
      const bool done = conn.failed || (conn.flow[0].delivered && conn.flow[1].delivered);
      if (!done)
        for (int side = 0; side < 2; ++side) UpdateInterest(conn, side, now);
      if (done || conn.failed) {
        it = conns_.erase(it);  // closing the sockets drops them from epoll
        continue;
      }
      next = std::min(next, NextWake(conn, now));
      ++it;
    }
    // Uses a fresh clock, because the I/O above took time. A wake time already past gives a zero
    // timeout.
    const int64_t waitNs = std::max<int64_t>(0, next - NowNs());
    timespec timeout{static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
    const int n = ::epoll_pwait2(epoll_.Get(), events, 64, &timeout, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "auro-linkemu: epoll_pwait2 failed: %s\n", std::strerror(errno));
      return -1;
    }
    bool stop = false;
    for (int i = 0; i < n; ++i) {
      const uint64_t key = events[i].data.u64;
      if (key == kStopKey) {
        stop = true;
      } else if (key == kReportKey) {
        uint64_t count = 0;
        // The read clears the counter, which stops the level-triggered event from firing again.
        [[maybe_unused]] ssize_t r = ::read(report_.Get(), &count, sizeof count);
        PrintStats(stats_);
      } else if (key == kListenKey) {
        Accept(NowNs());
      } else {
        HandleEvent(key, events[i].events);
      }
    }
    if (stop) break;
  }
  // Destroying the connections closes all their sockets before Run() returns.
  conns_.clear();
  return 0;
}

}  // namespace linkemu
