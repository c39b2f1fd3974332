#include "tools/auro-cli/ConsoleStatusView.h"

#include <unistd.h>

#include <algorithm>

#include "platform/Tick.h"

namespace {
constexpr int kBarWidth = 24;
constexpr uint64_t kPlainIntervalMs = 1000;
constexpr uint64_t kLiveIntervalMs = 100;
}  // namespace

ConsoleStatusView::ConsoleStatusView(FILE* out) : out_(out), tty_(::isatty(fileno(out)) != 0) {}

void ConsoleStatusView::SetProgressPosition(int percent) {
  position_ = std::clamp(percent, 0, 100);
}

std::string ConsoleStatusView::LiveLine(const StatusDisplay& d) const {
  std::string line = d.statusText;
  if (progressShown_) {
    const int filled = position_ * kBarWidth / 100;
    line += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
    line += std::to_string(position_) + "%";
    if (!d.sizeText.empty()) line += "  " + d.sizeText;
    if (!d.progressText.empty()) line += "  " + d.progressText;
  }
  if (directoryShown_) line += "  目录: " + directory_;
  return line;
}

void ConsoleStatusView::ClearLive() {
  if (tty_ && liveShown_) {
    std::fputs("\r\033[K", out_);
    liveShown_ = false;
  }
}

void ConsoleStatusView::Invalidate(const StatusDisplay& display) {
  const bool statusChanged = display.status != last_.status || display.statusText != last_.statusText;
  last_ = display;
  if (finished_) return;
  const uint64_t now = platform::TickCount64();
  const std::string line = LiveLine(display);
  if (tty_) {
    if (!statusChanged && now - lastPrintMs_ < kLiveIntervalMs) return;
    std::fputs("\r\033[K", out_);
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
    liveShown_ = true;
  } else {
    if (line == lastPlain_) return;
    if (!statusChanged && now - lastPrintMs_ < kPlainIntervalMs) return;
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
    lastPlain_ = line;
  }
  lastPrintMs_ = now;
}

void ConsoleStatusView::PrintLine(const std::string& text) {
  ClearLive();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
  if (tty_ && !finished_ && !last_.statusText.empty()) {
    std::fputs(LiveLine(last_).c_str(), out_);
    std::fflush(out_);
    liveShown_ = true;
  }
}

void ConsoleStatusView::MessageBox(const std::string& text) {
  lastMessage_ = text;
  PrintLine("[提示] " + text);
}

std::string ConsoleStatusView::ChooseFolder(const std::string&) {
  // Nobody to ask in a terminal: the directory stays as it is.
  return std::string();
}

void ConsoleStatusView::Finish() {
  finished_ = true;
  if (tty_ && liveShown_) {
    std::fputs("\n", out_);
    std::fflush(out_);
    liveShown_ = false;
  }
}
