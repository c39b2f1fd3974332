// Command-line settings of the link emulator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace linkemu {

struct LinkOptions {
  int listenPort = -1;        // 0 = any free port (printed at start)
  int upstreamPort = -1;
  int64_t delayMs = 0;        // one way; the round trip is twice this
  uint64_t rate = 0;          // bytes/s per direction, shared by all connections; 0 = none
  uint64_t perConnRate = 0;   // bytes/s per direction of each connection; 0 = none
  uint64_t burst = 65536;     // bucket depth in bytes
  int64_t maxSeconds = 600;   // the relay stops by itself after this
  uint64_t queueBytes = 256 * 1024;  // bottleneck queue per connection and direction
  std::string portFile;       // when set, the listening port is written there
  bool quiet = false;
};

// Reads "--name value" / "--name=value" arguments (without the program
// name). Returns false with a message in `error` for anything unknown,
// malformed or out of range.
bool ParseLinkOptions(const std::vector<std::string>& args, LinkOptions& options, std::string& error);

const char* LinkUsage();

}  // namespace linkemu
