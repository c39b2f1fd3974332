/*
 * Parses the relay's command line into LinkOptions. Every argument must be a "--name" flag whose
 * value comes either after "=" or as the next argument. --quiet takes no value, --port-file takes
 * any non-empty text, and every other option takes an unsigned decimal within its own range from a
 * table. Options not given keep their defaults, a repeated option keeps its last value, and after
 * the loop a negative listen or upstream port is reported as missing.
 */
#include "tools/linkemu/LinkOptions.h"

#include <charconv>

namespace linkemu {
namespace {

// The whole text must be decimal digits, with no sign or spaces, and at most max; "65536" fails
// against the 65535 limit of --listen, and a number too large for uint64_t fails as out of range.
bool ToNumber(const std::string& text, uint64_t max, uint64_t& out) {
  if (text.empty()) return false;
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value > max) return false;
  out = value;
  return true;
}

}  // namespace

const char* LinkUsage() {
  return "usage: auro-linkemu --listen PORT --upstream PORT [--delay-ms N] [--rate BYTES_PER_S]\n"
         "                    [--per-conn-rate BYTES_PER_S] [--burst BYTES] [--queue-bytes BYTES]\n"
         "                    [--max-seconds N] [--port-file PATH] [--quiet]\n"
         "Relays 127.0.0.1:PORT to 127.0.0.1:UPSTREAM with a one-way delay in each direction\n"
         "(connection set-up costs one round trip) and token-bucket rate caps per direction:\n"
         "--rate is one bucket shared by all connections, --per-conn-rate one per connection.\n"
         "--listen 0 picks a free port; it is printed as \"listening 127.0.0.1:PORT\".\n"
         "SIGUSR1 prints the byte counters so far; SIGTERM/SIGINT stop the relay.\n";
}

bool ParseLinkOptions(const std::vector<std::string>& args, LinkOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    if (name.rfind("--", 0) != 0) {
      error = "unexpected argument: " + name;
      return false;
    }
    // "--delay-ms=50" and "--delay-ms 50" mean the same. With "=" the value may be empty, which
    // --port-file and every numeric option then reject.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    if (name == "--quiet") {
      if (hasValue) {
        error = "--quiet takes no value";
        return false;
      }
      options.quiet = true;
      continue;
    }
    // The next argument is taken as the value even when it starts with "--": "--rate --quiet"
    // fails as a bad --rate value.
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        error = "missing value for " + name;
        return false;
      }
      value = args[++i];
    }
    if (name == "--port-file") {
      if (value.empty()) {
        error = "empty --port-file";
        return false;
      }
      options.portFile = value;
      continue;
    }
    uint64_t number = 0;
    struct Numeric {
      const char* name;
      uint64_t min, max;
    };
    // Inclusive bounds per option: --burst must be 1024 to 2^30 bytes, --queue-bytes 65536 to
    // 2^32, and --max-seconds 1 to one week (604800).
    static const Numeric kNumeric[] = {
        {"--listen", 0, 65535},           {"--upstream", 1, 65535},
        {"--delay-ms", 0, 60000},         {"--rate", 0, 1ull << 40},
        {"--per-conn-rate", 0, 1ull << 40}, {"--burst", 1024, 1ull << 30},
        {"--max-seconds", 1, 86400 * 7},  {"--queue-bytes", 65536, 1ull << 32},
    };
    const Numeric* spec = nullptr;
    for (const Numeric& n : kNumeric)
      if (name == n.name) spec = &n;
    if (!spec) {
      error = "unknown option: " + name;
      return false;
    }
    // The check against max happens inside ToNumber and the check against min happens here; both
    // give the same error.
    if (!ToNumber(value, spec->max, number) || number < spec->min) {
      error = "bad value for " + name + ": " + value;
      return false;
    }
    if (name == "--listen") options.listenPort = static_cast<int>(number);
    else if (name == "--upstream") options.upstreamPort = static_cast<int>(number);
    else if (name == "--delay-ms") options.delayMs = static_cast<int64_t>(number);
    else if (name == "--rate") options.rate = number;
    else if (name == "--per-conn-rate") options.perConnRate = number;
    else if (name == "--burst") options.burst = number;
    else if (name == "--max-seconds") options.maxSeconds = static_cast<int64_t>(number);
    else if (name == "--queue-bytes") options.queueBytes = number;
  }
  if (options.listenPort < 0 || options.upstreamPort < 0) {
    error = "--listen and --upstream are required";
    return false;
  }
  return true;
}

}  // namespace linkemu
