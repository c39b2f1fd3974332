// A game download for status-bar tests: hands out the reports it was given,
// one per poll, and remembers the starts and stops.
#pragma once

#include <deque>
#include <string>

#include "engine/facade/GameDownload.h"

namespace workflowtest {

class ScriptedDownload : public IGameDownload {
 public:
  bool StartGameDownload(const std::string& folder, int, bool resume) override {
    starts.push_back(folder + (resume ? " resume" : " new"));
    return true;
  }
  // The next report; false (no task) once the script is used up.
  bool PollGameDownload(P2SP_TASK_INFO& info) override {
    if (reports.empty()) return false;
    info = reports.front();
    reports.pop_front();
    return true;
  }
  bool StopGameDownload() override {
    ++stops;
    return true;
  }

  std::deque<P2SP_TASK_INFO> reports;
  std::deque<std::string> starts;
  int stops = 0;
};

}  // namespace workflowtest
