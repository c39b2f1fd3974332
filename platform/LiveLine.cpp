#include "platform/LiveLine.h"

#include <unistd.h>

#include "platform/Terminal.h"

namespace platform {
namespace {
constexpr int kFallbackColumns = 80;
}

LiveLine::LiveLine(FILE* out) : out_(out), tty_(::isatty(fileno(out)) != 0) {}

LiveLine::~LiveLine() { Clear(); }

void LiveLine::Draw(bool always) {
  int columns = TerminalColumns(fileno(out_));
  if (columns <= 0) columns = kFallbackColumns;
  // Nothing changed on the screen's side: no need to draw the same again.
  if (!always && shown_ && columns == columns_ && text_ == drawn_) return;
  columns_ = columns;
  drawn_ = text_;
  // Three columns stay free: a line that fills the last column makes some
  // terminals wrap at the next character, and the terminal echoes Ctrl-C as
  // "^C" where the cursor stands.
  const std::string fitted = FitToColumns(text_, static_cast<size_t>(columns > 3 ? columns - 3 : 1));
  std::fputs("\r", out_);
  std::fputs(fitted.c_str(), out_);
  std::fputs("\033[K", out_);
  std::fflush(out_);
  shown_ = true;
}

void LiveLine::Show(const std::string& text) {
  text_ = text;
  if (tty_) Draw(false);
}

void LiveLine::Clear() {
  if (tty_ && shown_) {
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
  }
  shown_ = false;
  text_.clear();
}

void LiveLine::PrintAbove(const std::string& text) {
  const std::string keep = text_;
  const bool wasShown = shown_;
  if (tty_ && shown_) std::fputs("\r\033[K", out_);
  std::fputs(text.c_str(), out_);
  std::fputs("\n", out_);
  std::fflush(out_);
  shown_ = false;
  if (wasShown && !keep.empty()) {
    text_ = keep;
    if (tty_) Draw(true);
  }
}

}  // namespace platform
