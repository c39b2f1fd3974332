// Converting between UTF-8 and a legacy code page (such as "GBK") with iconv.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Decodes `bytes` written in `codePage` into UTF-8. False (and `utf8`
// untouched) when the bytes are not valid in that code page or the code page
// is unknown; nothing is guessed or replaced.
bool DecodeCodePage(std::string_view bytes, const char* codePage, std::string& utf8);

// Encodes the UTF-8 `text` into `codePage`. A character the code page cannot
// hold, and any byte that is not part of valid UTF-8, becomes `replacement`;
// nothing is passed through raw. When the code page itself is unknown every
// non-ASCII character is replaced.
std::string EncodeCodePage(std::string_view text, const char* codePage, char replacement = '?');

}  // namespace platform
