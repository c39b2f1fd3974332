// The Content-Range header of a ranged answer: "bytes first-last/total"
// (total "*" when the origin does not say), or "bytes */total" when the range
// could not be served. A free function so that it can
// be tried with any input on its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

struct ContentRange {
  uint64_t first = 0;
  uint64_t last = 0;       // inclusive
  uint64_t total = 0;
  bool totalKnown = false;
  bool unsatisfied = false;  // "*/total": first and last are 0
};

// Parses a Content-Range value (surrounding blanks allowed); false when it
// is not a well-formed byte range (first > last, last >= a known total,
// numbers too large, "*/*", anything else).
bool ParseContentRange(std::string_view value, ContentRange& out);

}  // namespace engine
