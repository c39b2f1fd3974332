// A launch host for tests that records the status, the statistics events and
// the exit requests as short texts.
#pragma once

#include <string>
#include <vector>

#include "workflow/LaunchHost.h"

namespace workflowtest {

// Each call becomes one text in calls, so a test can compare the whole sequence at once.
class RecordingHost : public ILaunchHost {
 public:
  std::vector<std::string> calls;

  void SetInstallStatus(bool installed) override {
    calls.push_back(installed ? "status INSTALLED" : "status INSTALL_ERROR");
  }
  // Statistics events are prefixed with their event numbers, the same values that appear as f1 in
  // the reporter's messages. Unnamed integer arguments are left out of the text.
  void ReportInstallDone(int id) override { calls.push_back("1005 " + std::to_string(id)); }
  void ReportInstallFailed(int id) override { calls.push_back("1006 " + std::to_string(id)); }
  void ReportPlatformRegistry(int id, int written, int, const std::string& name,
                              const std::string& value) override {
    calls.push_back("1007 " + std::to_string(id) + " " + std::to_string(written) + " " + name + " " + value);
  }
  void ReportGameRegistry(int id, int written, int, const std::string& name, const std::string& value) override {
    calls.push_back("1008 " + std::to_string(id) + " " + std::to_string(written) + " " + name + " " + value);
  }
  void ReportGameStart(int id) override { calls.push_back("1010 " + std::to_string(id)); }
  void ReportShortcut(int id, int created, int, const std::string& target) override {
    calls.push_back("1011 " + std::to_string(id) + " " + std::to_string(created) + " " + target);
  }
  // Every exit request is recorded the same way, as "exit 1".
  void RequestMainExit() override { calls.push_back("exit 1"); }
};

}  // namespace workflowtest
