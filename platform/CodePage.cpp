#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>

#include "platform/Text.h"

namespace platform {
namespace {

// RAII for an iconv conversion descriptor.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of [in, in + inLeft) as it can, appending to `out`.
  // Returns 0 when all was converted, else the errno that stopped it.
  int Convert(const char*& in, size_t& inLeft, std::string& out) {
    char buffer[256];
    while (inLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      char* src = const_cast<char*>(in);
      size_t rc = ::iconv(cd_, &src, &inLeft, &dst, &dstLeft);
      const int error = rc == static_cast<size_t>(-1) ? errno : 0;
      in = src;
      out.append(buffer, sizeof buffer - dstLeft);
      if (error != 0 && error != E2BIG) return error;
    }
    // Flush any shift state (stateless code pages write nothing).
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    ::iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, sizeof buffer - dstLeft);
    return 0;
  }

 private:
  iconv_t cd_;
};

// Length of the one UTF-8 character that starts `text` (1 for a byte that
// does not start a valid character).
size_t SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  return n > 1 && text.size() >= n && IsValidUtf8(text.substr(0, n)) ? n : 1;
}

}  // namespace

bool DecodeCodePage(std::string_view bytes, const char* codePage, std::string& utf8) {
  Converter converter("UTF-8", codePage);
  if (!converter.valid()) return false;
  std::string out;
  const char* in = bytes.data();
  size_t left = bytes.size();
  if (converter.Convert(in, left, out) != 0 || !IsValidUtf8(out)) return false;
  utf8 = std::move(out);
  return true;
}

std::string EncodeCodePage(std::string_view text, const char* codePage, char replacement) {
  Converter converter(codePage, "UTF-8");
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    // The longest valid UTF-8 run from here, then one replaced character.
    size_t end = at;
    while (end < text.size()) {
      const size_t n = SequenceLength(text.substr(end));
      if (n == 1 && static_cast<unsigned char>(text[end]) >= 0x80) break;
      end += n;
    }
    const char* in = text.data() + at;
    size_t left = end - at;
    while (left > 0) {
      if (converter.valid() && converter.Convert(in, left, out) == 0) break;
      if (!converter.valid() && static_cast<unsigned char>(*in) < 0x80) {
        out.push_back(*in);
        ++in;
        --left;
        continue;
      }
      // A character the code page cannot hold (or no converter at all).
      const size_t skip = SequenceLength(std::string_view(in, left));
      out.push_back(replacement);
      in += skip;
      left -= skip;
    }
    at = end;
    if (at < text.size()) {  // a byte that is not UTF-8
      out.push_back(replacement);
      ++at;
    }
  }
  return out;
}

}  // namespace platform
