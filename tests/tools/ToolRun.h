// Running one of the built console programs as a real child process, with
// every machine-wide place in a test folder and the Chinese texts.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tooltest {

struct ToolRun {
  int code = -1;
  std::string out;  // standard output and error together
};

// `commandLine` starts with the program's name; it runs in `machineRoot`
// with AURO_MACHINE_ROOT set to it, standard input from /dev/null.
inline ToolRun RunTool(const std::string& commandLine, const std::string& machineRoot) {
  const std::string shell = "cd '" + machineRoot + "' && AURO_MACHINE_ROOT='" + machineRoot +
                            "' AURO_STATS=0 LANGUAGE= LC_ALL=C.UTF-8 " + std::string(AURO_BIN_DIR) + "/" +
                            commandLine + " </dev/null 2>&1";
  ToolRun run;
  FILE* pipe = ::popen(shell.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int status = ::pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace tooltest
