// Child processes started from an argument vector, never through a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct SpawnOptions {
  // Working folder of the child; empty keeps the caller's.
  std::string workingDir;
  // Lowest priority: SCHED_IDLE and nice 19, each where the system allows it.
  bool idlePriority = false;
  // Standard input, output and error of the child go to /dev/null.
  bool quiet = false;
  // When set, the child's standard output goes to this file (created or
  // truncated), whatever `quiet` says.
  std::string stdoutPath;
};

// How a child ended.
struct ProcessExit {
  bool exited = false;   // ended by exit(): `code` holds the exit code
  int code = -1;
  bool signaled = false;  // killed by a signal: `signal` holds its number
  int signal = 0;
};

// Starts argv[0] with the arguments argv[1..]. argv[0] without a "/" is looked
// up in PATH. Returns the child's pid, or -1 when it could not be started
// (empty argv, missing program, bad working folder).
pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Waits for the child to end; false when `pid` is not a child of ours.
bool WaitProcess(pid_t pid, ProcessExit* exit);

// Checks without blocking. True when the check worked; `finished` tells
// whether the child has ended (and `exit` is filled then).
bool TryWaitProcess(pid_t pid, bool* finished, ProcessExit* exit);

// Full path of an executable `name` found in PATH, or empty.
std::string FindInPath(const std::string& name);

}  // namespace platform
