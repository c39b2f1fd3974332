// A status view for tests that remembers what it was told.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "workflow/StatusView.h"

namespace workflowtest {

class RecordingView : public IStatusView {
 public:
  void SetOperatePicture(OperatePicture p) override { picture = p; }
  void ShowDirectoryBox(bool show) override { directoryShown = show; }
  void ShowProgressBar(bool show) override { progressShown = show; }
  void SetProgressPosition(int percent) override { position = std::clamp(percent, 0, 100); }
  int ProgressPosition() const override { return position; }
  void SetDirectoryText(const std::string& dir) override { directory = dir; }
  std::string DirectoryText() const override { return directory; }
  void Invalidate(const StatusDisplay& d) override { display = d; }
  void SetTrayTip(const std::string& tip) override { trayTip = tip; }
  void MessageBox(const std::string& text) override { boxes.push_back(text); }
  std::string ChooseFolder(const std::string& title) override {
    chooserTitle = title;
    return chosen;
  }

  OperatePicture picture = OperatePicture::kOther;
  bool directoryShown = false;
  bool progressShown = false;
  int position = 0;
  std::string directory, trayTip, chosen, chooserTitle;
  StatusDisplay display;
  std::vector<std::string> boxes;
};

}  // namespace workflowtest
