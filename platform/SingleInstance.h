// One running instance per machine place: an advisory lock on a file named
// after the instance, and a local socket of the same name over which a later
// instance asks the running one to come forward.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class SingleInstance {
 public:
  enum class Result {
    kFirst,            // we hold the lock (and listen for activation requests)
    kAlreadyRunning,   // another process holds it
    kFailed,           // the lock file could not be made; callers go on as first
  };

  // `name` may hold any characters; it is made fit for a file name.
  explicit SingleInstance(std::string name, std::string runtimeDir = std::string());
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Result Acquire();

  // Second instance: asks the first to come forward. Retries for up to
  // `timeoutMs` while the first is still setting up its socket. True when the
  // request was delivered.
  bool RequestActivation(int timeoutMs = 3000);

  // First instance: true once for each batch of requests that came in since
  // the last call (polled from the UI loop).
  bool TakeActivationRequest();
  // First instance: also called (on the listener thread) for each request.
  void SetActivationCallback(std::function<void()> callback);

  // The file names used (for tests and diagnostics).
  const std::string& LockPath() const { return lockPath_; }
  const std::string& SocketPath() const { return socketPath_; }

  // The name made fit for a file name: letters, digits, '-', '_', '.',
  // '{', '}' are kept, anything else becomes '_'.
  static std::string SanitizeName(const std::string& name);

 private:
  bool StartListening();
  void Listen();
  void Notified();

  std::string lockPath_;
  std::string socketPath_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread listener_;
  std::atomic<bool> requested_{false};
  std::mutex callbackLock_;
  std::function<void()> callback_;
};

}  // namespace platform
