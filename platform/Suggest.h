// A hint for a mistyped word: the known word closest to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The candidate with the smallest edit distance to `word` (letter case
// ignored), or empty when none is within a third of the word's length (at
// least 2).
std::string ClosestWord(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace platform
