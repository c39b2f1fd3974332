// A task of several connections opens its extra server connections while the
// length probe is still unanswered, and uses them for its first requests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/EngineTestUtil.h"

namespace {

using enginetest::EngineTest;
using enginetest::RandomBody;
using testsupport::ReadFile;

// An origin that holds its answer to the length probe (the first request)
// until `wanted` connections have been accepted, or until `holdMs` has
// passed, and records what each connection did.
class ProbeHoldingOrigin {
 public:
  ProbeHoldingOrigin(std::string body, bool probeFails, int wanted, int holdMs)
      : body_(std::move(body)), probeFails_(probeFails), wanted_(wanted), holdMs_(holdMs) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen";
      return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~ProbeHoldingOrigin() {
    stopping_ = true;
    {
      std::lock_guard<std::mutex> guard(lock_);
      cv_.notify_all();
    }
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& t : workers_) t.join();
    ::close(listener_);
  }

  std::string Url() const { return "HTTP://127.0.0.1:" + std::to_string(port_) + "/game.bin"; }

  struct Connection {
    bool beforeProbeAnswer = false;  // accepted before the probe was answered
    int requests = 0;
  };
  std::vector<Connection> Connections() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connections_;
  }
  int AcceptedWhenProbeAnswered() const {
    std::lock_guard<std::mutex> guard(lock_);
    return acceptedAtAnswer_;
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      size_t index;
      {
        std::lock_guard<std::mutex> guard(lock_);
        index = connections_.size();
        connections_.push_back({acceptedAtAnswer_ < 0, 0});
        cv_.notify_all();
      }
      workers_.emplace_back([this, fd, index] { serve(fd, index); });
    }
  }

  bool sendAll(int fd, const char* data, size_t length) {
    while (length > 0 && !stopping_) {
      ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      length -= static_cast<size_t>(n);
    }
    return length == 0;
  }

  void serve(int fd, size_t index) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      size_t headEnd;
      while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, 50);
        if (stopping_) break;
        if (ready <= 0) continue;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
      }
      if (headEnd == std::string::npos) break;
      std::string head = pending.substr(0, headEnd);
      pending.erase(0, headEnd + 4);
      size_t range = head.find("\nRange: bytes=");
      bool probe;
      {
        std::lock_guard<std::mutex> guard(lock_);
        ++connections_[index].requests;
        probe = !probeSeen_;
        probeSeen_ = true;
      }
      std::string answer;
      size_t start = 0, end = body_.size();
      if (probe) {
        std::unique_lock<std::mutex> guard(lock_);
        cv_.wait_for(guard, std::chrono::milliseconds(holdMs_),
                     [this] { return stopping_ || static_cast<int>(connections_.size()) >= wanted_; });
        acceptedAtAnswer_ = static_cast<int>(connections_.size());
        if (probeFails_) {
          guard.unlock();
          static const char kNotFound[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          sendAll(fd, kNotFound, sizeof kNotFound - 1);
          break;
        }
      }
      if (range == std::string::npos) {
        answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n";
      } else {
        const char* spec = head.c_str() + range + 14;
        char* dash = nullptr;
        start = std::strtoull(spec, &dash, 10);
        end = std::min<size_t>(std::strtoull(dash + 1, nullptr, 10) + 1, body_.size());
        answer = "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(end - start) +
                 "\r\nContent-Range: bytes " + std::to_string(start) + "-" + std::to_string(end - 1) + "/" +
                 std::to_string(body_.size()) + "\r\n\r\n";
      }
      if (!sendAll(fd, answer.data(), answer.size()) || !sendAll(fd, body_.data() + start, end - start)) break;
    }
    ::close(fd);
  }

  std::string body_;
  bool probeFails_;
  int wanted_;
  int holdMs_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;  // touched by the acceptor only, joined after it
  mutable std::mutex lock_;
  std::condition_variable cv_;
  std::vector<Connection> connections_;
  int acceptedAtAnswer_ = -1;
  bool probeSeen_ = false;
};

// The probe's answer carries the first 2 MiB; the rest is enough for a run
// on each of the other two connections.
constexpr size_t kBodySize = 6 * 1024 * 1024;

TEST_F(EngineTest, ExtraConnectionsAreOpenBeforeTheProbeIsAnswered) {
  // The held probe must not end in a time-out and a retry, whose new
  // connection would be counted as well.
  P2SP_ENGINE_TUNING tuning = enginetest::FastTuning();
  tuning.receiveTimeoutMs = 60000;
  tuning.blockAllowanceMs = 60000;
  StartEngine(tuning);
  struct Case {
    const char* name;
    bool extended;    // pdown:// (3 connections) or a plain address (1)
    bool probeFails;  // the probe is answered with 404
    int holdMs;       // the longest the probe's answer waits for the connections
    int expected;     // connections open when the probe is answered
  };
  const Case cases[] = {
      {"three connections, probe refused", true, true, 20000, 3},
      {"three connections, download", true, false, 20000, 3},
      {"plain address", false, false, 300, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = RandomBody(kBodySize, static_cast<uint32_t>(++n));
    ProbeHoldingOrigin origin(body, c.probeFails, 3, c.holdMs);
    std::string target = dir_ / ("early" + std::to_string(n) + ".bin");
    P2SP_TASK_INFO info = Download((c.extended ? "pdown://" : "") + origin.Url(), target);
    EXPECT_EQ(origin.AcceptedWhenProbeAnswered(), c.expected);
    if (c.probeFails) {
      EXPECT_EQ(info.errorCode, P2SP_RESULT_LENGTH_PROBE);
      // The early connections never sent anything.
      int requests = 0;
      for (const auto& connection : origin.Connections()) requests += connection.requests;
      EXPECT_EQ(requests, 1);
      continue;
    }
    ASSERT_EQ(info.endCode, P2SP_END_SUCCESS);
    EXPECT_EQ(ReadFile(target), body);
    // Every connection opened ahead of the answer carried requests afterwards.
    for (const auto& connection : origin.Connections()) {
      if (connection.beforeProbeAnswer) {
        EXPECT_GE(connection.requests, 1);
      }
    }
  }
}

}  // namespace
