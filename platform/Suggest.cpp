/*
 * Picks the candidate nearest to a word by Levenshtein distance over lower-cased ASCII.
 */
#include "platform/Suggest.h"

#include <algorithm>

#include "platform/Text.h"

namespace platform {
namespace {

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Only one row of the table is kept; diagonal holds the previous row's value at j-1.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string ClosestWord(std::string_view word, const std::vector<std::string>& candidates) {
  const std::string w = ToLowerAscii(word);
  // A five-letter word allows 2 (5 / 3 is 1, raised to 2), so "clsoe" still finds "close" at
  // distance 2. Ties keep the earlier candidate, and an empty list gives the empty text.
  const size_t allowed = std::max<size_t>(2, w.size() / 3);
  std::string best;
  size_t bestDistance = allowed + 1;
  for (const std::string& c : candidates) {
    const size_t d = EditDistance(w, ToLowerAscii(c));
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

}  // namespace platform
