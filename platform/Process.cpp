/*
 * Starts child processes with posix_spawn from an argument vector and reaps them with waitpid.
 * SpawnProcess checks the vector and either calls SpawnOnce directly or, for idle priority, calls
 * it on a short-lived helper thread whose scheduling it lowers first. SpawnOnce builds the file
 * actions and signal attributes in a SpawnSetup, which frees them on each return. WaitProcess and
 * TryWaitProcess turn the wait status into a ProcessExit through FillExit and retry calls cut
 * short by a signal. FindInPath searches PATH by itself and starts nothing.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/SignalStack.h"

// Passed to posix_spawn so the child gets this process's current environment.
extern char** environ;

namespace platform {
namespace {

// posix_spawn attributes and file actions, released on every path.
class SpawnSetup {
 public:
  // Each init is recorded on its own, so the destructor destroys only what was set up and ok()
  // refuses a half-made setup.
  SpawnSetup() {
    attrOk_ = posix_spawnattr_init(&attr_) == 0;
    actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (attrOk_) posix_spawnattr_destroy(&attr_);
    if (actionsOk_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return attrOk_ && actionsOk_; }
  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool attrOk_ = false;
  bool actionsOk_ = false;
};

void FillExit(int status, ProcessExit* exit) {
  if (!exit) return;
  *exit = ProcessExit{};
  if (WIFEXITED(status)) {
    exit->exited = true;
    exit->code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit->signaled = true;
    exit->signal = WTERMSIG(status);
  }
}

pid_t SpawnOnce(const std::vector<std::string>& argv, const SpawnOptions& options) {
  SpawnSetup setup;
  if (!setup.ok()) return -1;
  if (!options.workingDir.empty() &&
      posix_spawn_file_actions_addchdir_np(setup.actions(), options.workingDir.c_str()) != 0) {
    return -1;
  }
  // File actions run in order, so when quiet and stdoutPath are both set the later open of fd 1
  // replaces /dev/null for standard output.
  if (options.quiet) {
    for (int fd = 0; fd <= 2; ++fd) {
      if (posix_spawn_file_actions_addopen(setup.actions(), fd, "/dev/null",
                                           fd == 0 ? O_RDONLY : O_WRONLY, 0) != 0) {
        return -1;
      }
    }
  }
  if (!options.stdoutPath.empty() &&
      posix_spawn_file_actions_addopen(setup.actions(), 1, options.stdoutPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644) != 0) {
    return -1;
  }
  // An empty signal mask and default handling for every signal mean the child is unaffected by the
  // signals this process blocks or catches.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(setup.attr(), &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(setup.attr(), &all);
  posix_spawnattr_setflags(setup.attr(), flags);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // posix_spawn takes non-const pointers but does not write through them, and the strings in argv
  // outlive the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  // A bare name such as "tool" is searched in PATH by posix_spawnp; "./tool" or "/bin/tool" is
  // used as given.
  const bool searchPath = argv[0].find('/') == std::string::npos;
  const int rc = searchPath
                     ? posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ)
                     : posix_spawn(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
  if (rc != 0) {
    // posix_spawn reports failure through its return value rather than errno, so the value is
    // copied into errno for the caller.
    errno = rc;
    return -1;
  }
  return pid;
}

}  // namespace

pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty() || argv[0].empty()) return -1;
  if (!options.idlePriority) return SpawnOnce(argv, options);
  // A child inherits the scheduling class and nice value of the thread that
  // starts it: lower a short-lived thread of our own and start it from there,
  // so the child runs at the lowest priority from its first instruction.
  pid_t pid = -1;
  // The lambda captures pid, argv and options by reference, and the join before returning keeps
  // them alive while it runs.
  std::thread starter = StartThread([&] {
    sched_param param{};
    param.sched_priority = 0;
    sched_setscheduler(0, SCHED_IDLE, &param);  // where allowed
    // Given a thread id, setpriority on Linux changes only this helper thread's nice value, which
    // the child then inherits.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    pid = SpawnOnce(argv, options);
  });
  starter.join();
  return pid;
}

bool WaitProcess(pid_t pid, ProcessExit* exit) {
  if (pid <= 0) return false;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  // Covers ECHILD and other failures, such as a pid that is not our child or was already reaped.
  if (r != pid) return false;
  FillExit(status, exit);
  return true;
}

bool TryWaitProcess(pid_t pid, bool* finished, ProcessExit* exit) {
  if (pid <= 0) return false;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // waitpid returns 0 while the child still runs, so finished becomes false and the call still
  // counts as a success.
  if (r < 0) return false;
  if (finished) *finished = (r == pid);
  if (r == pid) FillExit(status, exit);
  return true;
}

std::string FindInPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  // Used only when PATH is unset; an empty PATH gives one empty entry instead.
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets an empty last entry count, so "a:" tries "a/name" and then "./name"; an empty
  // entry anywhere means the current folder.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate =
        (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + name;
    struct stat st{};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace platform
