// auro-linkemu: emulates a distant or slow network link in front of a local
// server (see LinkRelay.h and `auro-linkemu --help`).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/linkemu/LinkOptions.h"
#include "tools/linkemu/LinkRelay.h"

namespace {

// Set only while Run() may be executing, so the handler has a relay to signal. It is cleared
// before the relay goes out of scope.
linkemu::CLinkRelay* g_relay = nullptr;

// SIGUSR1 prints the counters, and SIGTERM and SIGINT stop the relay. Both only write to an
// eventfd, so neither blocks inside the handler.
void OnSignal(int sig) {
  if (!g_relay) return;
  if (sig == SIGUSR1) g_relay->RequestReport();
  else g_relay->Stop();
}

// Writes path.tmp and then renames it over path, so a reader sees either no file or the complete
// port line.
bool WritePortFile(const std::string& path, int port) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  const bool ok = std::fprintf(f, "%d\n", port) > 0;
  if (std::fclose(f) != 0 || !ok) return false;
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    // Help is checked before parsing, so it works even next to invalid arguments.
    if (a == "--help" || a == "-h") {
      std::fputs(linkemu::LinkUsage(), stdout);
      return 0;
    }
  }
  linkemu::LinkOptions options;
  std::string error;
  if (!linkemu::ParseLinkOptions(args, options, error)) {
    std::fprintf(stderr, "auro-linkemu: %s\n%s", error.c_str(), linkemu::LinkUsage());
    return 2;
  }
  linkemu::CLinkRelay relay(options);
  const int port = relay.Listen();
  if (port < 0) {
    std::fprintf(stderr, "auro-linkemu: cannot listen on 127.0.0.1:%d: %s\n", options.listenPort, std::strerror(errno));
    return 1;
  }
  g_relay = &relay;
  // sa_flags stays zero, without SA_RESTART. A signal then interrupts epoll_pwait2 with EINTR, and
  // Run() loops to read the eventfd.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGUSR1, &sa, nullptr);
  // Sends already pass MSG_NOSIGNAL. This also keeps any other write to a closed socket from
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  // The port file appears only after the handlers are installed, so a script that waits for it can
  // signal the relay right away.
  if (!options.portFile.empty() && !WritePortFile(options.portFile, port)) {
    std::fprintf(stderr, "auro-linkemu: cannot write %s\n", options.portFile.c_str());
    return 1;
  }
  if (!options.quiet) {
    std::printf("listening 127.0.0.1:%d upstream 127.0.0.1:%d delay %lld ms (rtt %lld ms) rate %llu B/s per-conn-rate %llu B/s burst %llu B\n",
                port, options.upstreamPort, static_cast<long long>(options.delayMs),
                static_cast<long long>(2 * options.delayMs), static_cast<unsigned long long>(options.rate),
                static_cast<unsigned long long>(options.perConnRate), static_cast<unsigned long long>(options.burst));
    // Flushes so that a reader of piped stdout sees the line before the relay starts running.
    std::fflush(stdout);
  }
  const int rc = relay.Run();
  g_relay = nullptr;
  const linkemu::RelayStats stats = relay.Stats();
  if (!options.quiet) linkemu::CLinkRelay::PrintStats(stats);
  return rc == 0 ? 0 : 1;
}
