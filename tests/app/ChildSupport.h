// Runs the start-up test program (auro_startup_child) as a real process.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "tests/support/TempDir.h"

namespace apptest {

inline const std::string kChild = std::string(AURO_BIN_DIR) + "/auro_startup_child";

// `env` entries are "NAME=value"; the rest of the environment is kept.
inline pid_t StartChild(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(kChild);
  argv.insert(argv.end(), args.begin(), args.end());
  platform::SpawnOptions options;
  options.quiet = true;
  return platform::SpawnProcess(argv, options);
}

inline platform::ProcessExit WaitChild(pid_t pid) {
  platform::ProcessExit exit;
  platform::WaitProcess(pid, &exit);
  return exit;
}

// The text of every application log file in `folder`.
inline std::string ReadLogs(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += testsupport::ReadFile(folder + "/" + n);
  return all;
}

// Message texts of the log lines (the "[date][LOG,tid,tick]" prefix cut off).
inline std::vector<std::string> LogMessages(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    const size_t cut = line.find("][LOG,");
    if (cut != std::string::npos) {
      const size_t close = line.find(']', cut + 1);
      out.push_back(line.substr(close + 1));
    } else if (!line.empty()) {
      out.push_back(line);
    }
    pos = end + 1;
  }
  return out;
}

}  // namespace apptest
