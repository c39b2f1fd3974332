// The download address grammar: "HTTP://host[:port]/path" and "pdown://"
// with "|key=value" nodes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/DownloadAddress.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Any bytes go straight to the parser; an invalid result is fine, and only the promises of a
  // valid one are checked.
  engine::DownloadAddress address = engine::ParseDownloadAddress(text, 1);
  if (address.valid) {
    fuzzsupport::Require(!address.host.empty(), "a valid address has a host");
    fuzzsupport::Require(!address.path.empty() && address.path[0] == '/', "a valid address has a path");
    // requestUrl is only called, its text unchecked, so building it from any valid address must
    // not crash or abort.
    fuzzsupport::Require(address.connections >= 1, "a valid address has connections");
    (void)address.requestUrl();
  }
  return 0;
}
