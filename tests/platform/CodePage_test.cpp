/*
 * Table-driven checks of conversion between a named code page and UTF-8. Decoding must either
 * convert the whole input or report failure and leave the output alone. Encoding always yields
 * bytes and puts '?' where the target cannot hold a character, falling back to plain ASCII when
 * the code page is unknown.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, DecodeTable) {
  struct Case {
    std::string bytes;
    const char* codePage;
    bool ok;
    std::string utf8;
  } cases[] = {
      {"Game/bin.exe", "GBK", true, "Game/bin.exe"},
      {"\xd3\xce\xcf\xb7/\xc6\xf4\xb6\xaf.exe", "GBK", true, "游戏/启动.exe"},
      {"\xd3", "GBK", false, ""},              // cut short
      {"a\x80\xff", "GBK", false, ""},         // no GBK character
      {"\xd3\xce", "no-such-code-page", false, ""},
      {"", "GBK", true, ""},
  };
  for (const Case& c : cases) {
    // Preset to a sentinel so a failed decode can be shown to leave the output string unchanged.
    std::string out = "untouched";
    EXPECT_EQ(platform::DecodeCodePage(c.bytes, c.codePage, out), c.ok) << c.bytes;
    EXPECT_EQ(out, c.ok ? c.utf8 : "untouched") << c.bytes;
  }
}

TEST(CodePage, EncodeReplacesWhatCannotBeHeld) {
  struct Case {
    std::string utf8;
    const char* codePage;
    std::string bytes;
  } cases[] = {
      {"f1=[1001],s3=[\"/home/p/游戏\"]", "GBK", "f1=[1001],s3=[\"/home/p/\xd3\xce\xcf\xb7\"]"},
      {"a\xf0\x9f\x8e\xae" "b", "GBK", "a?b"},                 // an emoji has no GBK form
      {"x\xff\xe6\xb8y", "GBK", "x???y"},                      // bytes that are not UTF-8
      {"\xe6\xb8\xb8z", "no-such-code-page", "?z"},            // unknown code page: ASCII only
      {"", "GBK", ""},
  };
  // The cases show one '?' per unrepresentable character or stray byte: the four-byte emoji gives
  // one, the three bytes that are not UTF-8 give three, and a complete three-byte character under
  // an unknown code page gives one.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::EncodeCodePage(c.utf8, c.codePage), c.bytes) << c.utf8;
  }
}

}  // namespace
