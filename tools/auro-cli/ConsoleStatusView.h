// The status bar drawn in a terminal: a live line with the status, a bar,
// the percent and the progress texts, redrawn in place and cut to the
// terminal's width, when the output is a terminal; plain lines when it is
// not; nothing but the printed lines in quiet mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/UiServices.h"
#include "platform/LiveLine.h"
#include "workflow/StatusView.h"

// It is also the bar's message box (a printed line) and its folder chooser
// (the folder given on the command line).
class ConsoleStatusView : public IStatusView, public app::IMessageBox, public app::IFolderChooser {
 public:
  explicit ConsoleStatusView(FILE* out = stdout, bool quiet = false);

  void SetOperatePicture(OperatePicture picture) override { picture_ = picture; }
  void ShowDirectoryBox(bool show) override { directoryShown_ = show; }
  void ShowProgressBar(bool show) override { progressShown_ = show; }
  void SetProgressPosition(int percent) override;
  void SetDirectoryText(const std::string& dir) override { directory_ = dir; }
  void Invalidate(const StatusDisplay& display) override;
  void SetTrayTip(const std::string& tip) override { trayTip_ = tip; }
  void Show(const std::string& text, const std::string& title) override;
  std::string ChooseFolder(const std::string& title, const std::string& initialFolder) override;

  // Prints a line of its own (above the live line on a terminal).
  void PrintLine(const std::string& text);
  // Ends the live line (removes it) so that later output starts on a fresh
  // line.
  void Finish();
  // The folder the browse button answers with (the console's -Dir).
  void SetChosenFolder(const std::string& dir) { chosenFolder_ = dir; }

  const std::string& LastMessage() const { return lastMessage_; }
  const StatusDisplay& LastDisplay() const { return last_; }

 private:
  std::string LiveLine(const StatusDisplay& display) const;
  void Draw(bool statusChanged);

  FILE* out_;
  platform::LiveLine live_;
  bool quiet_;
  OperatePicture picture_ = OperatePicture::kOther;
  bool directoryShown_ = false;
  bool progressShown_ = false;
  int position_ = 0;
  std::string directory_;
  std::string trayTip_;
  std::string lastMessage_;
  std::string chosenFolder_;
  StatusDisplay last_;
  std::string lastPlain_;
  uint64_t lastPrintMs_ = 0;
  bool finished_ = false;  // no live line any more
};
