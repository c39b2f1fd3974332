// What the status machine's install and launch steps report: the status,
// the usage statistics and the main window's exit request. The status bar
// implements it; tests record the calls. All calls come on the UI thread.
#pragma once

#include <string>

class ILaunchHost {
 public:
  virtual ~ILaunchHost() = default;

  // SetStatus(DOWNLOAD_STATUS_INSTALLED) when `installed`, else
  // SetStatus(DOWNLOAD_STATUS_INSTALL_ERROR).
  virtual void SetInstallStatus(bool installed) = 0;

  // Statistics events (see CStatReporter): 1005, 1006, 1007, 1008, 1010, 1011.
  virtual void ReportInstallDone(int gameId) = 0;
  virtual void ReportInstallFailed(int gameId) = 0;
  virtual void ReportPlatformRegistry(int gameId, int written, int error, const std::string& valueName,
                                      const std::string& value) = 0;
  virtual void ReportGameRegistry(int gameId, int written, int error, const std::string& valueName,
                                  const std::string& value) = 0;
  virtual void ReportGameStart(int gameId) = 0;
  virtual void ReportShortcut(int gameId, int created, int error, const std::string& target) = 0;

  // Posts WM_MAIN_EXIT (wParam 1, lParam 0) to the main window: the program
  // ends without asking.
  virtual void RequestMainExit() = 0;
};
