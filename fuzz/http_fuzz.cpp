// The engine's handling of an HTTP answer (status line, headers, body): a
// loopback server answers every request with the input bytes, then closes;
// the engine's HTTP session takes it in as it would from an origin.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/HttpSession.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A loopback origin that answers each accepted connection with the current answer bytes, whatever
// was asked, then closes it.
class RawOrigin {
 public:
  RawOrigin() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t length = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    // Binding with port 0 lets the system pick a free port; getsockname reads back which one.
    port_ = ntohs(a.sin_port);
    // Serve runs for the rest of the process and uses this object, so the object must never be
    // destroyed; the fuzz target keeps it static.
    std::thread([this] { Serve(); }).detach();  // lives as long as the process
  }
  uint16_t port() const { return port_; }
  void SetAnswer(std::string answer) {
    std::lock_guard<std::mutex> lock(lock_);
    answer_ = std::move(answer);
  }

 private:
  void Serve() {
    for (;;) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      // Reads until the end of the request head or 64 KiB; the request is never looked at, and
      // this only lets the client finish sending.
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(lock_);
        // A copy taken under the lock, so a SetAnswer from the fuzz thread cannot change the bytes
        // mid-send.
        answer = answer_;
      }
      for (size_t sent = 0; sent < answer.size();) {
        // MSG_NOSIGNAL keeps a client that already hung up from raising SIGPIPE; a failed send
        // just ends this answer.
        ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::mutex lock_;
  std::string answer_;
};

class CheckingSink : public engine::HttpSink {
 public:
  explicit CheckingSink(size_t answerSize) : answerSize_(answerSize) {}
  bool onHeaders(long, int64_t contentLength) override {
    fuzzsupport::Require(++heads_ == 1, "one final head per request");
    fuzzsupport::Require(contentLength >= -1, "a length is -1 or a size");
    return true;
  }
  bool onBody(const uint8_t*, size_t length) override {
    fuzzsupport::Require(heads_ == 1, "no body before the final head");
    body_ += length;
    // The body bytes received in total may never exceed the size of the raw answer.
    fuzzsupport::Require(body_ <= answerSize_, "no more body than the answer holds");
    return true;
  }
  bool onProgress() override { return true; }

 private:
  size_t answerSize_;
  int heads_ = 0;
  size_t body_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so one listener thread and one session serve every input; only the answer changes per
  // run.
  static RawOrigin origin;
  static engine::CHttpSession session(engine::HttpTimeouts{2000, 2000});
  static const std::string url = "http://127.0.0.1:" + std::to_string(origin.port()) + "/file.bin";
  origin.SetAnswer(std::string(reinterpret_cast<const char*>(data), size));
  CheckingSink sink(size);
  // Ranged and plain requests alike, as the engine makes them.
  session.get(url, size % 2 ? 262144 : 0, size % 2 ? 262144 : 0, false, sink);
  session.closeConnection();
  return 0;
}
