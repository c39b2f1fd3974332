// One status line that a console program redraws in place on a terminal.
// The line is cut to the terminal's width, asked of the terminal at every
// draw so that a resize takes effect with the next one, and stops three
// columns short of the edge, so that neither the terminal nor an echoed "^C"
// wraps it. When the output is not a
// terminal nothing is drawn; the program prints plain lines instead.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

class LiveLine {
 public:
  explicit LiveLine(FILE* out);
  ~LiveLine();
  LiveLine(const LiveLine&) = delete;
  LiveLine& operator=(const LiveLine&) = delete;

  // Whether the output is a terminal (and live lines are drawn at all).
  bool IsTerminal() const { return tty_; }

  // Draws `text` in place of the current live line.
  void Show(const std::string& text);
  // Removes the live line; the cursor stays at the start of an empty line.
  void Clear();
  // Prints `text` as a line of its own above the live line, then draws the
  // live line again.
  void PrintAbove(const std::string& text);

  const std::string& Text() const { return text_; }

 private:
  void Draw(bool always);

  FILE* out_;
  bool tty_;
  bool shown_ = false;
  std::string text_;
  std::string drawn_;  // what was last drawn, at `columns_` columns
  int columns_ = 0;
};

}  // namespace platform
