/*
 * Measures and trims UTF-8 text in terminal columns. NextChar reads one character at a time and
 * falls back to a single byte on any malformed sequence, so every scan advances. CharColumns gives
 * each code point 0, 1 or 2 columns from fixed ranges. DisplayWidth sums these, and FitToColumns
 * walks the same way up to the last character that fits.
 */
#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

// One character of `text` at `i`: its code point and its length in bytes
// (1 and the byte itself when it is not UTF-8).
char32_t NextChar(std::string_view text, size_t i, size_t& length) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  // The lead byte gives the length: 110xxxxx means two bytes, 1110xxxx three and 11110xxx four; a
  // stray continuation byte gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > text.size()) {
    length = 1;
    return c;
  }
  // For n = 2 the mask is 0x1F, so C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      length = 1;
      return c;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  length = n;
  return cp;
}

int CharColumns(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0xFE00 && cp <= 0xFE0F))
    return 0;
  const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
                    (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
                    (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
                    (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

int TerminalColumns(int fd) {
  // Redirected output gives 0 without asking for a window size.
  if (!::isatty(fd)) return 0;
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0, n = 0; i < text.size(); i += n) width += CharColumns(NextChar(text, i, n));
  return width;
}

std::string FitToColumns(std::string_view text, size_t columns) {
  if (DisplayWidth(text) <= columns) return std::string(text);
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // one column
  // One column is kept for the ellipsis. "日本語abc" (9 columns) fitted to 6 keeps "日本" (4 columns,
  // since 語 would make 6 > 5) and prints 5 columns in all.
  const size_t room = columns > 0 ? columns - 1 : 0;
  size_t width = 0, end = 0;
  for (size_t i = 0, n = 0; i < text.size(); i += n) {
    const int w = CharColumns(NextChar(text, i, n));
    if (width + w > room) break;
    width += w;
    end = i + n;
  }
  std::string out(text.substr(0, end));
  if (columns > 0) out += kEllipsis;
  return out;
}

}  // namespace platform
