#include <climits>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "install/ShellHelpers.h"
#include "log/LogManager.h"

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
  // The platform's own limit: a path the system cannot open is refused
  // aloud; any shorter one is used as it stands.
  if (buf.size() > PATH_MAX) {
    AppLog("Format path [FAILED]. Path of %d bytes is longer than the system allows[%d]: [%.64s...].", n,
           PATH_MAX - 1, buf.data());
    return false;
  }
  out.assign(buf.data(), static_cast<size_t>(n));
  return true;
}
