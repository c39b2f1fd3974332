/*
 * Checks that CutToChars keeps at most max characters, counting UTF-8 characters rather than
 * bytes, so multibyte text is never split inside a character.
 */
#include "workflow/TextCut.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCutTest, CountsCharactersNotBytes) {
  std::string chinese;
  for (int i = 0; i < 130; ++i) chinese += "下";
  std::string cut127;
  for (int i = 0; i < 127; ++i) cut127 += "下";
  struct Row {
    std::string text;
    int max;
    std::string expected;
  };
  // With max 3, "ab" uses two and the trailing character needs two more, which makes four, so it
  // is dropped whole; with max 4 it fits.
  const Row rows[] = {
      {std::string(200, 'x'), 127, std::string(127, 'x')},
      {chinese, 127, cut127},
      {"短", 127, "短"},
      {"", 127, ""},
      {"ab\xF0\x9F\x98\x80", 3, "ab"},  // a character outside the basic plane counts two
      {"ab\xF0\x9F\x98\x80", 4, "ab\xF0\x9F\x98\x80"},
  };
  for (const Row& r : rows) EXPECT_EQ(CutToChars(r.text, r.max), r.expected) << r.text;
}

}  // namespace
