#include <cstdarg>
#include <cstdio>
#include <vector>

#include "install/ShellHelpers.h"
#include "platform/Text.h"

namespace {
constexpr size_t kPathBufferChars = 260;
}

bool FormatPath(std::string& out, const char* format, ...) {
  if (!format) return false;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return false;
  }
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  va_end(args);
  std::string result(buf.data(), static_cast<size_t>(n));
  // The buffer holds 260 wide characters including the terminator.
  const std::u16string wide = platform::Utf8ToUtf16(result);
  const size_t chars = platform::IsValidUtf8(result) ? wide.size() : result.size();
  if (chars >= kPathBufferChars) return false;
  out = std::move(result);
  return true;
}
