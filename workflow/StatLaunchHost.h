// The statistics half of ILaunchHost, sent through a CStatReporter; the
// status bar adds SetInstallStatus and RequestMainExit.
#pragma once

#include <string>

#include "stats/StatReporter.h"
#include "workflow/LaunchHost.h"

// Each Report override passes its arguments unchanged to the CStatReporter method of the same
// name, with nothing filtered, buffered or reordered, so reports reach the reporter in the order
// the install and launch steps make them.
class CStatLaunchHost : public ILaunchHost {
 public:
  explicit CStatLaunchHost(CStatReporter& reporter) : reporter_(reporter) {}

  void ReportInstallDone(int gameId) override { reporter_.ReportInstallDone(gameId); }
  void ReportInstallFailed(int gameId) override { reporter_.ReportInstallFailed(gameId); }
  void ReportPlatformRegistry(int gameId, int written, int error, const std::string& valueName,
                              const std::string& value) override {
    reporter_.ReportPlatformRegistry(gameId, written, error, valueName, value);
  }
  void ReportGameRegistry(int gameId, int written, int error, const std::string& valueName,
                          const std::string& value) override {
    reporter_.ReportGameRegistry(gameId, written, error, valueName, value);
  }
  void ReportGameStart(int gameId) override { reporter_.ReportGameStart(gameId); }
  void ReportShortcut(int gameId, int created, int error, const std::string& target) override {
    reporter_.ReportShortcut(gameId, created, error, target);
  }

 private:
  // A reference, not an owned reporter: the reporter must outlive this host. CStatusWnd passes
  // deps.stats, which StatusWndDeps requires to outlive the bar.
  CStatReporter& reporter_;
};
