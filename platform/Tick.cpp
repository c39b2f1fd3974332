/*
 * Millisecond ticks from CLOCK_MONOTONIC, and the kernel's id for the calling thread.
 */
#include "platform/Tick.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace platform {

uint64_t TickCount64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Only the low 32 bits are kept, so the value wraps after 2^32 ms, about 49.7 days.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

int CurrentThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

}  // namespace platform
