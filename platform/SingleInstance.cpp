/*
 * Picks one running instance per name with an exclusive flock on a lock file in the runtime
 * folder. The instance that gets the lock binds a Unix socket next to it and runs a listener
 * thread. A later instance calls RequestActivation, which connects to that socket and sends
 * "activate\n". The listener then sets a flag that TakeActivationRequest reads and clears, and it
 * calls the registered callback on the listener thread. A pipe wakes the listener so the
 * destructor can stop and join it before the socket and the lock are released.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/MachinePaths.h"
#include "platform/Tick.h"
#include "platform/SignalStack.h"

namespace platform {
namespace {

constexpr char kActivateMessage[] = "activate\n";

// A socket address for `path`. Paths longer than sun_path are reached through
// the folder's descriptor (/proc/self/fd/N/name), which `dirFd` keeps open.
bool MakeAddress(const std::string& path, sockaddr_un* addr, int* dirFd) {
  // The zeroed sun_path keeps the copied path NUL-terminated, since the copy below leaves out the
  // terminator.
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::string target = path;
  if (target.size() >= sizeof addr->sun_path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string dir = path.substr(0, slash);
    *dirFd = ::open(dir.empty() ? "/" : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*dirFd < 0) return false;
    // For example, the folder opened as fd 7 turns "/long/.../app.sock" into
    // "/proc/self/fd/7/app.sock"; this only works while the descriptor stays open.
    target = "/proc/self/fd/" + std::to_string(*dirFd) + path.substr(slash);
    if (target.size() >= sizeof addr->sun_path) return false;
  }
  std::memcpy(addr->sun_path, target.c_str(), target.size());
  return true;
}

class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  int* out() { return &fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

std::string SingleInstance::SanitizeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '{' || c == '}';
    out.push_back(keep ? c : '_');
  }
  // A leading dot gets an underscore prefix so the name cannot be "." or "..": ".x" becomes "_.x",
  // "" becomes "_" and "a b" becomes "a_b".
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

SingleInstance::SingleInstance(std::string name, std::string runtimeDir) {
  if (runtimeDir.empty()) runtimeDir = RuntimeDir();
  if (runtimeDir.empty()) return;  // no safe place: Acquire fails, nothing is shared
  const std::string base = runtimeDir + "/" + SanitizeName(name);
  lockPath_ = base + ".lock";
  socketPath_ = base + ".sock";
}

SingleInstance::~SingleInstance() {
  // One byte on the stop pipe wakes the listener's poll, and it must exit before listenFd_ and the
  // pipe are closed.
  if (listener_.joinable()) {
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    listener_.join();
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());  // still ours: we hold the lock
  }
  for (int fd : stopPipe_) {
    if (fd >= 0) ::close(fd);
  }
  // The lock is closed last, so no other instance can take over while this socket is still bound.
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

SingleInstance::Result SingleInstance::Acquire() {
  // A second call after success just reports kFirst again.
  if (lockFd_ >= 0) return Result::kFirst;
  if (lockPath_.empty()) return Result::kFailed;
  const size_t slash = lockPath_.rfind('/');
  if (slash != std::string::npos && slash > 0) CreateDirectories(lockPath_.substr(0, slash));
  // O_NOFOLLOW refuses a lock path that is a symbolic link.
  ScopedFd fd(::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) return Result::kFailed;
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  // EWOULDBLOCK means another process holds the lock; any other error is a failure, not a running
  // instance.
  if (rc != 0) return errno == EWOULDBLOCK ? Result::kAlreadyRunning : Result::kFailed;
  lockFd_ = fd.release();
  StartListening();  // without it we still are the one instance
  return Result::kFirst;
}

bool SingleInstance::StartListening() {
  ScopedFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return false;
  ScopedFd dirFd;
  sockaddr_un addr{};
  if (!MakeAddress(socketPath_, &addr, dirFd.out())) return false;
  ::unlink(socketPath_.c_str());  // left by an instance that died; the lock is ours now
  if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  if (::listen(sock.get(), 8) != 0) return false;
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) return false;
  listenFd_ = sock.release();
  listener_ = StartThread([this] { Listen(); });
  return true;
}

void SingleInstance::Listen() {
  for (;;) {
    // The poll is rebuilt on each pass because poll writes revents into the array.
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the stop pipe, including an error or hang-up, ends the thread.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    ScopedFd conn(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) continue;
    // Read the request with a bounded wait so a silent peer cannot stall us.
    pollfd in{conn.get(), POLLIN, 0};
    char buf[32] = {};
    if (::poll(&in, 1, 2000) > 0) {
      // One recv of at most 31 bytes into the zeroed buffer, compared over the 9 bytes of
      // "activate\n"; a message split across two sends is ignored.
      const ssize_t got = ::recv(conn.get(), buf, sizeof buf - 1, 0);
      if (got > 0 && std::strncmp(buf, kActivateMessage, sizeof kActivateMessage - 1) == 0) {
        Notified();
      }
    }
  }
}

void SingleInstance::Notified() {
  // The flag is set before the callback runs, so a poller sees the request even when no callback
  // is set.
  requested_.store(true);
  std::function<void()> cb;
  {
    std::lock_guard<std::mutex> guard(callbackLock_);
    // The callback is copied and then called outside the lock, so it may call
    // SetActivationCallback without deadlocking.
    cb = callback_;
  }
  if (cb) cb();
}

bool SingleInstance::TakeActivationRequest() { return requested_.exchange(false); }

void SingleInstance::SetActivationCallback(std::function<void()> callback) {
  std::lock_guard<std::mutex> guard(callbackLock_);
  callback_ = std::move(callback);
}

bool SingleInstance::RequestActivation(int timeoutMs) {
  if (socketPath_.empty()) return false;
  // A negative timeout counts as 0, which allows exactly one connect attempt.
  const uint64_t deadline = TickCount64() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
  for (int attempt = 0;; ++attempt) {
    ScopedFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ScopedFd dirFd;
    sockaddr_un addr{};
    if (sock.get() < 0 || !MakeAddress(socketPath_, &addr, dirFd.out())) return false;
    if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      const ssize_t sent =
          ::send(sock.get(), kActivateMessage, sizeof kActivateMessage - 1, MSG_NOSIGNAL);
      return sent == static_cast<ssize_t>(sizeof kActivateMessage - 1);
    }
    // The first instance may not be listening yet: try again for a while.
    if (TickCount64() >= deadline || attempt >= 100) return false;
    ::usleep(50 * 1000);
  }
}

}  // namespace platform
