// A status view for tests that remembers what it was told; it also stands
// for the message box and the folder chooser.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "app/UiServices.h"
#include "workflow/StatusView.h"

namespace workflowtest {

// One object plays the status view, the message box and the folder chooser, so a test reads every
// effect from a single place.
class RecordingView : public IStatusView, public app::IMessageBox, public app::IFolderChooser {
 public:
  void SetOperatePicture(OperatePicture p) override { picture = p; }
  void ShowDirectoryBox(bool show) override { directoryShown = show; }
  void ShowProgressBar(bool show) override { progressShown = show; }
  // The position is clamped to 0..100, so out-of-range percents are stored at the nearest end.
  void SetProgressPosition(int percent) override { position = std::clamp(percent, 0, 100); }
  void SetDirectoryText(const std::string& dir) override { directory = dir; }
  // Only the last display is kept, so tests see the final state of a tick.
  void Invalidate(const StatusDisplay& d) override { display = d; }
  void SetTrayTip(const std::string& tip) override { trayTip = tip; }
  // Only the message text is kept; the title is dropped.
  void Show(const std::string& text, const std::string&) override { boxes.push_back(text); }
  // Records the title and start folder it was given and returns the preset chosen, which may be
  // empty.
  std::string ChooseFolder(const std::string& title, const std::string& initial) override {
    chooserTitle = title;
    chooserStart = initial;
    return chosen;
  }

  OperatePicture picture = OperatePicture::kOther;
  bool directoryShown = false;
  bool progressShown = false;
  int position = 0;
  std::string directory, trayTip, chosen, chooserTitle, chooserStart;
  StatusDisplay display;
  std::vector<std::string> boxes;
};

}  // namespace workflowtest
