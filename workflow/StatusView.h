// What the status machine asks of whoever shows it: the Qt status bar or the
// console front end. All calls come on the UI thread.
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
  // The bar clamps to 0..100; ProgressPosition reads the clamped value back.
  virtual void SetProgressPosition(int percent) = 0;
  virtual int ProgressPosition() const = 0;
  virtual void SetDirectoryText(const std::string& dir) = 0;
  virtual std::string DirectoryText() const = 0;
  // Texts or status changed: draw again.
  virtual void Invalidate(const StatusDisplay& display) = 0;
  // The tray tooltip of the main window.
  virtual void SetTrayTip(const std::string& tip) = 0;
  // A plain message box with an OK button; returns when it is closed.
  virtual void MessageBox(const std::string& text) = 0;
  // The folder browser: the chosen folder, or empty when cancelled.
  virtual std::string ChooseFolder(const std::string& title) = 0;
};
