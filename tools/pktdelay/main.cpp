// auro-pktdelay: the propagation delay of an emulated line. Every packet that
// the firewall sends to queue QUEUE is held for DELAY_US microseconds and then
// let through, in arrival order (a constant delay keeps the order anyway).
// Runs until SIGTERM/SIGINT or for at most MAX_SECONDS.
//
//   auro-pktdelay QUEUE DELAY_US MAX_SECONDS
//
// Only the verdicts travel between kernel and program (metadata copy mode), so
// the program costs little even at several hundred Mbit/s. A queue that
// overflows in the kernel lets packets through undelayed (--queue-bypass in
// the rule) rather than dropping them; the counts at exit tell.
#include <arpa/inet.h>
#include <linux/netfilter.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libnetfilter_queue/libnetfilter_queue.h>
}

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Held {
  uint32_t id;
  Clock::time_point due;
};

struct DelayQueue {
  std::chrono::microseconds delay{0};
  std::deque<Held> held;
  uint64_t packets = 0;
  size_t deepest = 0;
};

int OnPacket(nfq_q_handle*, nfgenmsg*, nfq_data* data, void* raw) {
  auto* queue = static_cast<DelayQueue*>(raw);
  nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(data);
  if (!header) return 0;
  queue->held.push_back({ntohl(header->packet_id), Clock::now() + queue->delay});
  ++queue->packets;
  if (queue->held.size() > queue->deepest) queue->deepest = queue->held.size();
  return 0;
}

bool ParseNumber(const char* text, unsigned long long max, unsigned long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value <= max;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long queueNumber = 0, delayUs = 0, maxSeconds = 0;
  if (argc != 4 || !ParseNumber(argv[1], 65535, queueNumber) || !ParseNumber(argv[2], 10000000, delayUs) ||
      !ParseNumber(argv[3], 86400, maxSeconds) || maxSeconds == 0) {
    std::fprintf(stderr, "usage: auro-pktdelay QUEUE DELAY_US MAX_SECONDS\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  DelayQueue queue;
  queue.delay = std::chrono::microseconds(delayUs);
  nfq_handle* handle = nfq_open();
  if (!handle) {
    std::perror("auro-pktdelay: nfq_open");
    return 1;
  }
  nfq_q_handle* q = nfq_create_queue(handle, static_cast<uint16_t>(queueNumber), &OnPacket, &queue);
  if (!q) {
    std::perror("auro-pktdelay: nfq_create_queue");
    nfq_close(handle);
    return 1;
  }
  nfq_set_mode(q, NFQNL_COPY_META, 0);
  nfq_set_queue_maxlen(q, 200000);
  // Large segments stay whole (no segmentation just to be queued here).
  nfq_set_queue_flags(q, NFQA_CFG_F_GSO, NFQA_CFG_F_GSO);
  nfnl_rcvbufsiz(nfq_nfnlh(handle), 64u << 20);
  int fd = nfq_fd(handle);
  std::string buffer(1 << 16, '\0');
  uint64_t lost = 0;  // netlink messages the socket could not take (ENOBUFS)
  const Clock::time_point end = Clock::now() + std::chrono::seconds(maxSeconds);
  std::fprintf(stderr, "auro-pktdelay: queue %llu, delay %llu us\n", queueNumber, delayUs);

  while (!g_stop && Clock::now() < end) {
    Clock::time_point now = Clock::now();
    std::chrono::nanoseconds wait = std::chrono::milliseconds(100);
    if (!queue.held.empty()) wait = queue.held.front().due > now ? queue.held.front().due - now : wait.zero();
    timespec timeout{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
    pollfd p{fd, POLLIN, 0};
    if (ppoll(&p, 1, &timeout, nullptr) > 0 && (p.revents & POLLIN)) {
      // Drain what is there, bounded, so that due packets are not held up.
      for (int i = 0; i < 1024; ++i) {
        ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
          nfq_handle_packet(handle, buffer.data(), static_cast<int>(n));
        } else if (n < 0 && errno == ENOBUFS) {
          ++lost;
        } else {
          break;
        }
      }
    }
    // Let everything that is due go with one batch verdict (ids rise in order).
    now = Clock::now();
    bool any = false;
    uint32_t last = 0;
    while (!queue.held.empty() && queue.held.front().due <= now) {
      last = queue.held.front().id;
      queue.held.pop_front();
      any = true;
    }
    if (any) nfq_set_verdict_batch(q, last, NF_ACCEPT);
  }
  if (!queue.held.empty()) nfq_set_verdict_batch(q, queue.held.back().id, NF_ACCEPT);
  std::fprintf(stderr, "auro-pktdelay: %llu packets, at most %zu held, %llu netlink overruns\n",
               static_cast<unsigned long long>(queue.packets), queue.deepest, static_cast<unsigned long long>(lost));
  nfq_destroy_queue(q);
  nfq_close(handle);
  return 0;
}
