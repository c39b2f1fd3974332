// The relay on loopback: bytes keep their order and content through delay
// and shaping, end of stream is passed on, a refused upstream closes the
// client, and Stop() ends the relay. No assertion depends on speed.
#include "tools/linkemu/LinkRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/linkemu/UniqueFd.h"

using linkemu::CLinkRelay;
using linkemu::LinkOptions;
using linkemu::UniqueFd;

namespace {

// Builds an IPv4 loopback address; port 0 lets bind choose a free port.
sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Blocking sockets with generous time-outs so that a fault fails the test
// instead of hanging it.
void TimeOuts(int fd) {
  timeval tv{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Returns an invalid UniqueFd when connect fails, and callers check Valid() before using it.
UniqueFd Connect(int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  TimeOuts(fd.Get());
  sockaddr_in addr = Loopback(port);
  if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return UniqueFd();
  return fd;
}

// Reads until end of stream (or an error / time-out).
std::string ReadAll(int fd, bool* clean = nullptr) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    // recv returns 0 only on an orderly end of stream, so clean is false after an error or after
    // the 60-second time-out.
    if (clean) *clean = (n == 0);
    return out;
  }
}

bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE,
    // which would end the test process.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Upstream that answers every connection with its bytes reversed in blocks:
// it reads everything up to end of stream, then writes it back and closes.
class EchoServer {
 public:
  // Binds to a loopback port picked by the system and reads it back with getsockname. A background
  // thread then accepts up to the given number of connections. Each connection gets a worker that
  // reads to end of stream and then sends the same bytes back unchanged, so a reply starts only
  // once the client's shutdown has passed through the relay.
  explicit EchoServer(int connections) {
    listen_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = Loopback(0);
    ::bind(listen_.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_.Get(), 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_.Get(), reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, connections] {
      std::vector<std::thread> workers;
      for (int i = 0; i < connections; ++i) {
        UniqueFd fd(::accept4(listen_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        // The first failed accept ends the loop.
        if (!fd.Valid()) break;
        TimeOuts(fd.Get());
        // The worker owns the socket, which closes when the worker finishes and so passes end of
        // stream back through the relay.
        workers.emplace_back([fd = std::move(fd)]() mutable {
          const std::string data = ReadAll(fd.Get());
          SendAll(fd.Get(), data);
        });
      }
      for (auto& w : workers) w.join();
    });
  }
  // Shutting down the listening socket wakes a pending accept4, so the accept thread can be joined
  // even if fewer clients came than expected.
  ~EchoServer() {
    ::shutdown(listen_.Get(), SHUT_RDWR);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  UniqueFd listen_;
  int port_ = 0;
  std::thread thread_;
};

class RunningRelay {
 public:
  // Listen returns the bound port or -1. Run starts on a thread only after a successful Listen, so
  // port() stays -1 on failure.
  explicit RunningRelay(LinkOptions options) : relay_(options) {
    port_ = relay_.Listen();
    if (port_ > 0) thread_ = std::thread([this] { rc_ = relay_.Run(); });
  }
  ~RunningRelay() { Join(); }
  // Stop comes before the join so that Run returns. The destructor calls Join too, so a test can
  // join early to read rc() and Stats().
  void Join() {
    relay_.Stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  int rc() const { return rc_; }
  CLinkRelay& relay() { return relay_; }

 private:
  CLinkRelay relay_;
  int port_ = -1;
  // -2 means Run has not returned a value.
  int rc_ = -2;
  std::thread thread_;
};

// The fixed seed sends the same bytes on every run, and each 32-bit draw is cut down to one char.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

TEST(LinkRelay, CarriesBytesBothWaysInOrderUnderEveryShaping) {
  // Rates are in bytes per second: 40 << 20 is 41943040 and 20 << 20 is half that. With three
  // connections, three per-connection caps add up to more than the shared cap.
  struct Case {
    const char* name;
    int64_t delayMs;
    uint64_t rate, perConnRate;
    int connections;
  } cases[] = {
      {"plain", 0, 0, 0, 2},
      {"delayed", 5, 0, 0, 2},
      {"shared line", 2, 40 << 20, 0, 3},
      {"per connection", 2, 0, 20 << 20, 3},
      {"both caps", 1, 40 << 20, 20 << 20, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EchoServer upstream(c.connections);
    LinkOptions options;
    options.listenPort = 0;
    options.upstreamPort = upstream.port();
    options.delayMs = c.delayMs;
    options.rate = c.rate;
    options.perConnRate = c.perConnRate;
    options.maxSeconds = 300;
    options.quiet = true;
    RunningRelay relay(options);
    ASSERT_GT(relay.port(), 0);

    std::vector<std::thread> clients;
    std::vector<std::string> sent(c.connections), received(c.connections);
    std::vector<int> clean(c.connections, 0);
    for (int i = 0; i < c.connections; ++i) {
      // Lengths differ by 77 bytes and seeds by one, so bytes from one connection that arrive on
      // another fail the comparison.
      sent[i] = RandomBytes(1500000 + 77 * i, 11 + i);
      clients.emplace_back([&, i] {
        UniqueFd fd = Connect(relay.port());
        if (!fd.Valid()) return;
        // Send from a second thread so that the echo can flow back meanwhile.
        std::thread writer([&] {
          SendAll(fd.Get(), sent[i]);
          ::shutdown(fd.Get(), SHUT_WR);
        });
        bool ok = false;
        received[i] = ReadAll(fd.Get(), &ok);
        clean[i] = ok;
        writer.join();
      });
    }
    for (auto& t : clients) t.join();
    // Joining the relay first makes Run return, so rc() and the counters below are final.
    relay.Join();
    EXPECT_EQ(relay.rc(), 0);
    uint64_t total = 0;
    for (int i = 0; i < c.connections; ++i) {
      EXPECT_TRUE(clean[i]) << "connection " << i << " did not end with a clean end of stream";
      EXPECT_TRUE(received[i] == sent[i]) << "connection " << i << ": got " << received[i].size() << " of "
                                          << sent[i].size() << " bytes, or different bytes";
      total += sent[i].size();
    }
    // The upstream echoes everything, so bytes up and bytes down must both equal the total sent.
    EXPECT_EQ(relay.relay().Stats().connections, static_cast<uint64_t>(c.connections));
    EXPECT_EQ(relay.relay().Stats().bytesUp, total);
    EXPECT_EQ(relay.relay().Stats().bytesDown, total);
  }
}

TEST(LinkRelay, RefusedUpstreamClosesTheClient) {
  // A bound socket that does not listen refuses connections.
  UniqueFd blocker(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr = Loopback(0);
  // The socket is bound but never listens, so its port stays taken and connections to it are
  // refused.
  ASSERT_EQ(::bind(blocker.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(blocker.Get(), reinterpret_cast<sockaddr*>(&addr), &len);

  LinkOptions options;
  options.listenPort = 0;
  options.upstreamPort = ntohs(addr.sin_port);
  options.delayMs = 3;
  options.quiet = true;
  RunningRelay relay(options);
  ASSERT_GT(relay.port(), 0);
  UniqueFd fd = Connect(relay.port());
  ASSERT_TRUE(fd.Valid());
  SendAll(fd.Get(), "GET / HTTP/1.1\r\n\r\n");
  char c;
  // A read that ends with 0 or with an error such as a reset passes. EAGAIN or EWOULDBLOCK would
  // mean the 60-second receive time-out ran out while the client was still open.
  const ssize_t n = ::recv(fd.Get(), &c, 1, 0);
  // errno is saved before the EXPECT macro can change it.
  const int err = errno;
  EXPECT_TRUE(n == 0 || (n < 0 && err != EAGAIN && err != EWOULDBLOCK)) << "n=" << n << " errno=" << err;
}

TEST(LinkRelay, StopEndsTheRelayWithOpenConnections) {
  EchoServer upstream(1);
  LinkOptions options;
  options.listenPort = 0;
  options.upstreamPort = upstream.port();
  options.quiet = true;
  RunningRelay relay(options);
  ASSERT_GT(relay.port(), 0);
  UniqueFd fd = Connect(relay.port());
  ASSERT_TRUE(fd.Valid());
  // The echo upstream waits for an end of stream that never comes, so the connection is still open
  // when Stop runs.
  SendAll(fd.Get(), "half a request");
  relay.Join();
  EXPECT_EQ(relay.rc(), 0);
  bool clean = false;
  ReadAll(fd.Get(), &clean);  // the relay dropped the connection: no hang
  fd.Reset();
}

TEST(LinkRelay, ListenFailsOnAPortInUse) {
  LinkOptions first;
  first.listenPort = 0;
  first.upstreamPort = 1;
  CLinkRelay a(first);
  // The first relay keeps its port bound without running, and the second asks for the same port.
  const int port = a.Listen();
  ASSERT_GT(port, 0);
  LinkOptions second = first;
  second.listenPort = port;
  CLinkRelay b(second);
  EXPECT_EQ(b.Listen(), -1);
  // Run after a failed Listen returns -1 at once instead of serving.
  EXPECT_EQ(b.Run(), -1);
}

}  // namespace
