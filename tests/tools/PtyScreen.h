// A program on a pseudo-terminal of a chosen size, and a small screen that
// replays what it wrote (carriage return, line feed, erase to end of line,
// wide characters) and notes every live line that would have wrapped: text
// reaching past the width and then drawn over from the line's start, or left
// standing at the end. Printed lines (ended by a line feed) may wrap.
#pragma once

#include <string>
#include <vector>

namespace ptytest {

class Screen {
 public:
  explicit Screen(int columns) : columns_(columns) { lines_.emplace_back(); }
  void SetColumns(int columns) { columns_ = columns; }
  // Feeds bytes the program wrote.
  void Feed(const std::string& bytes);
  // The lines as they stand (trailing blanks cut), the last one included.
  std::vector<std::string> Lines() const;
  // Texts of the lines that reached past the width.
  std::vector<std::string> Wrapped() const;

 private:
  void Put(const std::string& ch, int width);

  int columns_;
  std::vector<std::vector<std::string>> lines_;  // cells; "" = blank
  int row_ = 0, col_ = 0;
  std::string pending_;  // an unfinished escape sequence or character
  std::vector<std::string> wrapped_;
  std::string rowOverflow_;  // the current row's text past the width, if any
};

// A child on a pseudo-terminal: its output is read until it exits.
class PtyChild {
 public:
  PtyChild(const std::vector<std::string>& argv, int columns, const std::vector<std::string>& env = {});
  ~PtyChild();
  bool ok() const { return pid_ > 0; }
  // Reads what is there (waits up to `ms` for the first byte).
  std::string Read(int ms);
  // Reads until the child has closed the terminal; its exit code (-1 when
  // killed or after `seconds`).
  int Finish(std::string& rest, int seconds);
  void Resize(int columns);
  // Types a character as the user would (Ctrl-C is "\x03").
  void Type(const std::string& keys);

 private:
  int master_ = -1;
  int pid_ = -1;
};

}  // namespace ptytest
