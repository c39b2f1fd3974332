/*
 * Renders the bar's state in a terminal. The setters only record what the bar asks. Invalidate
 * stores the display and draws one line built from it, throttled, and failure causes and
 * message-box texts are printed as lines of their own through the LiveLine.
 */
#include "tools/auro-cli/ConsoleStatusView.h"

#include <algorithm>

#include "platform/Language.h"
#include "platform/Tick.h"

namespace {
constexpr int kBarWidth = 24;
constexpr uint64_t kPlainIntervalMs = 1000;
constexpr uint64_t kLiveIntervalMs = 100;
}  // namespace

ConsoleStatusView::ConsoleStatusView(FILE* out, bool quiet) : out_(out), live_(out), quiet_(quiet) {}

void ConsoleStatusView::SetProgressPosition(int percent) {
  // Clamping keeps the bar's filled count between 0 and kBarWidth.
  position_ = std::clamp(percent, 0, 100);
}

std::string ConsoleStatusView::LiveLine(const StatusDisplay& d) const {
  std::string line = d.statusText;
  if (progressShown_) {
    // For example, 50% fills 50*24/100 = 12 '#' and leaves 12 '.'.
    const int filled = position_ * kBarWidth / 100;
    line += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
    line += std::to_string(position_) + "%";
    if (!d.sizeText.empty()) line += "  " + d.sizeText;
    if (!d.progressText.empty()) line += "  " + d.progressText;
  }
  if (directoryShown_) line += std::string("  ") + platform::Tr("目录: ") + directory_;
  return line;
}

void ConsoleStatusView::Invalidate(const StatusDisplay& display) {
  // Both flags compare against the previous display, so they must be computed before last_ is
  // overwritten.
  const bool statusChanged = display.status != last_.status || display.statusText != last_.statusText;
  const bool newCause = !display.causeText.empty() && display.causeText != last_.causeText;
  last_ = display;
  // last_ is updated even after Finish, so LastDisplay stays current while nothing more is drawn
  // or printed.
  if (finished_) return;
  if (!quiet_) Draw(statusChanged);
  // The cause of a failure is a result: printed in quiet mode too.
  if (newCause) PrintLine(std::string(platform::Tr("原因: ")) + display.causeText);
}

void ConsoleStatusView::Draw(bool statusChanged) {
  const uint64_t now = platform::TickCount64();
  const std::string line = LiveLine(last_);
  if (live_.IsTerminal()) {
    // On a terminal, redraws come at most every 100 ms unless the status changed.
    if (!statusChanged && now - lastPrintMs_ < kLiveIntervalMs) return;
    live_.Show(line);
  } else {
    // Plain output skips a line identical to the last one printed and otherwise prints at most
    // once a second unless the status changed.
    if (line == lastPlain_) return;
    if (!statusChanged && now - lastPrintMs_ < kPlainIntervalMs) return;
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
    lastPlain_ = line;
  }
  // The clock is reset only when something was actually printed.
  lastPrintMs_ = now;
}

void ConsoleStatusView::PrintLine(const std::string& text) { live_.PrintAbove(text); }

void ConsoleStatusView::Show(const std::string& text, const std::string&) {
  // The text is kept so that the give-up line in ConsoleApp can quote the last box.
  lastMessage_ = text;
  PrintLine(std::string("[") + platform::Tr("提示") + "] " + text);
}

std::string ConsoleStatusView::ChooseFolder(const std::string&, const std::string&) {
  // Nobody to ask in a terminal: the folder given on the command line, if any.
  return chosenFolder_;
}

void ConsoleStatusView::Finish() {
  // After this, Invalidate neither draws nor prints causes, while PrintLine still writes.
  finished_ = true;
  live_.Clear();
}
