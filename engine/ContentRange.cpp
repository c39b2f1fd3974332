/*
 * Parses a Content-Range value by trimming blanks, requiring the "bytes" unit in any letter case,
 * then reading "*" or "first-last", a slash, and "*" or a total. The numbers are checked against
 * each other before `out` is written, so `out` is left untouched on every failure.
 */
#include "engine/ContentRange.h"

#include "platform/Text.h"

namespace engine {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a run of digits at `at`; false when there is none or it overflows.
bool ReadNumber(std::string_view text, size_t& at, uint64_t& value) {
  size_t begin = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // At most 19 digits are read, and these always fit in 64 bits, so a 20th digit fails instead
    // of wrapping.
    if (at - begin >= 19) return false;  // beyond any file size
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    ++at;
  }
  return at > begin;
}

}  // namespace

bool ParseContentRange(std::string_view value, ContentRange& out) {
  size_t begin = 0, end = value.size();
  while (begin < end && IsBlank(value[begin])) ++begin;
  while (end > begin && IsBlank(value[end - 1])) --end;
  std::string_view text = value.substr(begin, end - begin);
  constexpr std::string_view kUnit = "bytes";
  if (text.size() < kUnit.size() + 1 || !platform::EqualsNoCase(text.substr(0, kUnit.size()), kUnit)) return false;
  size_t at = kUnit.size();
  // The size check above makes sure this character exists; at least one blank must follow the
  // unit.
  if (text[at] != ' ' && text[at] != '\t') return false;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  ContentRange range;
  if (at < text.size() && text[at] == '*') {
    range.unsatisfied = true;
    ++at;
  } else {
    if (!ReadNumber(text, at, range.first)) return false;
    if (at >= text.size() || text[at] != '-') return false;
    ++at;
    if (!ReadNumber(text, at, range.last)) return false;
  }
  if (at >= text.size() || text[at] != '/') return false;
  ++at;
  if (at < text.size() && text[at] == '*') {
    ++at;
  } else {
    if (!ReadNumber(text, at, range.total)) return false;
    range.totalKnown = true;
  }
  if (at != text.size()) return false;
  if (range.unsatisfied) {
    if (!range.totalKnown) return false;
    out = range;
    return true;
  }
  if (range.first > range.last) return false;
  // For example, "bytes 0-99/100" passes because 99 < 100, while "bytes 0-100/100" fails.
  if (range.totalKnown && range.last >= range.total) return false;
  out = range;
  return true;
}

}  // namespace engine
