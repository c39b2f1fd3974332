/*
 * Replays a program's terminal output into a grid of cells, and runs that program on a
 * pseudo-terminal. Feed parses the bytes and keeps an unfinished escape sequence or UTF-8
 * character in pending_ for the next call. It places each character with Put, which records the
 * row's text once a character would pass the width. A carriage return not followed by a line feed
 * turns that overflow into a wrapped entry, while a line feed drops it. Finish reaps the child and
 * clears pid_, so the destructor then neither kills nor waits.
 */
#include "tests/tools/PtyScreen.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/Terminal.h"

namespace ptytest {
namespace {
// The second cell of a wide character.
const std::string kContinuation(1, '\0');

// Skips the second cell of each wide character and shows never-written cells as a space.
std::string Render(const std::vector<std::string>& cells) {
  std::string text;
  for (const auto& c : cells) {
    if (c == kContinuation) continue;
    text += c.empty() ? " " : c;
  }
  return text;
}
}  // namespace

void Screen::Put(const std::string& ch, int width) {
  auto& line = lines_[row_];
  // A character that does not fit is not drawn; only the row's first overflow is kept, as the
  // row's text plus that character.
  if (col_ + width > columns_) {
    if (rowOverflow_.empty()) rowOverflow_ = Render(line) + ch;
    return;
  }
  if (static_cast<int>(line.size()) < col_ + width) line.resize(col_ + width);
  line[col_] = ch;
  for (int k = 1; k < width; ++k) line[col_ + k] = kContinuation;
  col_ += width;
}

void Screen::Feed(const std::string& bytes) {
  pending_ += bytes;
  size_t i = 0;
  while (i < pending_.size()) {
    const unsigned char c = static_cast<unsigned char>(pending_[i]);
    if (c == '\r') {
      // The terminal turns a line feed into "\r\n": that is not a redraw.
      if (i + 1 >= pending_.size()) break;
      if (pending_[i + 1] != '\n' && !rowOverflow_.empty()) wrapped_.push_back(rowOverflow_);
      rowOverflow_.clear();
      col_ = 0;
      ++i;
    } else if (c == '\n') {
      rowOverflow_.clear();
      ++row_;
      if (row_ == static_cast<int>(lines_.size())) lines_.emplace_back();
      ++i;
    } else if (c == 0x1B) {
      size_t j = i + 1;
      if (j >= pending_.size()) break;
      // An escape that is not a control sequence is skipped together with its one following byte.
      if (pending_[j] != '[') {
        i = j + 1;
        continue;
      }
      ++j;
      while (j < pending_.size() && !(pending_[j] >= 0x40 && pending_[j] <= 0x7E)) ++j;
      if (j >= pending_.size()) break;
      // Of all control sequences, only erase-to-end-of-line acts, cutting the row at the cursor.
      if (pending_[j] == 'K' && static_cast<int>(lines_[row_].size()) > col_) lines_[row_].resize(col_);
      i = j + 1;
    } else if (c < 0x20) {
      ++i;
    } else {
      // The lead byte gives the UTF-8 length: 110xxxxx is 2 bytes, 1110xxxx is 3, any other
      // non-ASCII byte 4.
      const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
      if (i + n > pending_.size()) break;
      const std::string ch = pending_.substr(i, n);
      Put(ch, static_cast<int>(platform::DisplayWidth(ch)));
      i += n;
    }
  }
  pending_.erase(0, i);
}

std::vector<std::string> Screen::Wrapped() const {
  std::vector<std::string> out = wrapped_;
  // An overflow still standing on the current row counts as wrapped, since nothing drew over it.
  if (!rowOverflow_.empty()) out.push_back(rowOverflow_);
  return out;
}

std::vector<std::string> Screen::Lines() const {
  std::vector<std::string> out;
  for (const auto& line : lines_) {
    std::string text = Render(line);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out.push_back(text);
  }
  return out;
}

PtyChild::PtyChild(const std::vector<std::string>& argv, int columns, const std::vector<std::string>& env) {
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  const pid_t pid = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid == 0) {
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  pid_ = pid;
}

PtyChild::~PtyChild() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

std::string PtyChild::Read(int ms) {
  std::string out;
  pollfd p{master_, POLLIN, 0};
  // Waits up to `ms` only for the first chunk, then drains whatever is ready without waiting.
  while (::poll(&p, 1, out.empty() ? ms : 0) > 0) {
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

int PtyChild::Finish(std::string& rest, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;  // the child closed the terminal (EIO)
      rest.append(buf, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by a signal, including the kill at the deadline, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PtyChild::Resize(int columns) {
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyChild::Type(const std::string& keys) {
  (void)!::write(master_, keys.data(), keys.size());
}

}  // namespace ptytest
