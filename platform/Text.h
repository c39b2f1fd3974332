// Text helpers. Inside the program text is UTF-8 in std::string; the narrow
// "ANSI" encoding of the original design is UTF-8 too. UTF-16LE is only made
// where a stored or hashed format needs it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view text);

// `text` itself when it is well-formed UTF-8, otherwise the empty text.
std::string Utf8OrEmpty(std::string_view text);

// UTF-8 to UTF-16 code units; the empty text when the input is not UTF-8.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; the empty text when the input has unpaired surrogates.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16LE bytes of a UTF-8 text (empty when the input is not UTF-8).
std::string Utf8ToUtf16LeBytes(std::string_view text);

// Case-insensitive comparison of ASCII letters (other bytes compare exactly).
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
