/*
 * Checks the UTF-8 and UTF-16 helpers: validation against a table of valid and malformed
 * sequences, conversion in both directions including UTF-16 little-endian bytes, and ASCII-only
 * case handling.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, Utf8ValidationTable) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xe6\xb8\xb8\xe6\x88\x8f", true},        // 游戏
      {"\xf0\x9f\x8e\xae", true},                // a 4-byte character
      {"\xc0\xaf", false},                       // overlong '/'
      {"\xed\xa0\x80", false},                   // surrogate
      {"\xe6\xb8", false},                       // cut short
      {"abc\xff", false},                        // stray byte
      {"\xf4\x90\x80\x80", false},               // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::IsValidUtf8(c.text), c.valid) << c.text;
    // Utf8OrEmpty passes valid input through unchanged and turns every invalid case into the empty
    // string.
    EXPECT_EQ(platform::Utf8OrEmpty(c.text), c.valid ? c.text : "");
  }
}

TEST(Text, Utf16RoundTripAndLittleEndianBytes) {
  const std::string text = "A\xe6\xb8\xb8\xf0\x9f\x8e\xae";
  const std::u16string wide = platform::Utf8ToUtf16(text);
  // A one-byte, a three-byte and a four-byte character give four UTF-16 units, the last character
  // as a surrogate pair.
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[0], u'A');
  EXPECT_EQ(wide[1], 0x6E38);
  EXPECT_EQ(platform::Utf16ToUtf8(wide), text);
  // Little-endian bytes put each unit's low byte first, so ASCII gives each character followed by
  // a zero byte.
  EXPECT_EQ(platform::Utf8ToUtf16LeBytes("Ab"), std::string("A\0b\0", 4));
  EXPECT_EQ(platform::Utf8ToUtf16("\xff"), u"");
  // Invalid input in either direction, a stray byte or a lone high surrogate, converts to empty.
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "");
}

TEST(Text, CaseInsensitiveCompare) {
  EXPECT_TRUE(platform::EqualsNoCase("AutoDownload", "AUTODOWNLOAD"));
  EXPECT_FALSE(platform::EqualsNoCase("test", "tests"));
  EXPECT_EQ(platform::ToLowerAscii("SOFTWARE\\Auro"), "software\\auro");
}

}  // namespace
