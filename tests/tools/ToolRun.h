// Runs one of the programs as a real child process through the shell, in a
// machine root of its own, and collects its output and exit code.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace toolstest {

struct ToolRun {
  int code = -1;
  std::string out;  // standard output and error together
};

// `commandLine` starts with the program's name (e.g. "auro-cli --help");
// `env` is put before it ("NAME=value ..."); standard input comes from
// `input` (a file).
inline ToolRun RunTool(const std::string& commandLine, const std::string& machineRoot,
                       const std::string& env = "", const std::string& input = "/dev/null") {
  const std::string shell = "cd '" + machineRoot + "' && AURO_MACHINE_ROOT='" + machineRoot + "' " + env + " " +
                            std::string(AURO_BIN_DIR) + "/" + commandLine + " <'" + input + "' 2>&1";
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

// What the console tests run: Chinese texts, no statistics, no retries, quiet.
inline constexpr const char* kConsoleEnv = "AURO_STATS=0 LANG=C.UTF-8 LC_ALL= LANGUAGE= timeout 120";

}  // namespace toolstest
