// What the status machine asks of whoever shows it: the Qt status bar or the
// console front end. The view only shows: the directory and the percent are
// the status machine's, and questions to the player go through the UI
// services (app::IMessageBox, app::IFolderChooser). All calls come on the UI
// thread.
#pragma once

#include <string>

// What the bar draws: the status and its three texts.
struct StatusDisplay {
  int status = 0;
  std::string statusText;
  std::string progressText;
  std::string sizeText;
  // Why the last step failed, in plain words; empty when nothing failed.
  // Shown as a line of its own beside the unchanged status text.
  std::string causeText;
  // News about the game that is not a failure (an update on offer, which
  // the operate button starts); empty when there is none.
  std::string noteText;
};

// Pictures of the operate button: start, pause, continue, everything else.
enum class OperatePicture { kStart = 152, kPause = 151, kContinue = 150, kOther = 149 };

class IStatusView {
 public:
  virtual ~IStatusView() = default;

  virtual void SetOperatePicture(OperatePicture picture) = 0;
  // The directory box together with its browse button.
  virtual void ShowDirectoryBox(bool show) = 0;
  virtual void ShowProgressBar(bool show) = 0;
  // 0..100 (the status machine clamps).
  virtual void SetProgressPosition(int percent) = 0;
  virtual void SetDirectoryText(const std::string& dir) = 0;
  // Texts or status changed: draw again.
  virtual void Invalidate(const StatusDisplay& display) = 0;
  // The tray tooltip of the main window.
  virtual void SetTrayTip(const std::string& tip) = 0;
};
