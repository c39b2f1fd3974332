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
    return !refuseStarts;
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

  const P2SP_TASK_CAUSE& GameDownloadCause() const override { return cause; }

  std::deque<P2SP_TASK_INFO> reports;
  P2SP_TASK_CAUSE cause{};  // what the engine would tell of the last report
  std::deque<std::string> starts;
  int stops = 0;
  bool refuseStarts = false;  // every start fails, as when no task can be made
};

}  // namespace workflowtest
