// Millisecond ticks of a monotonic clock (milliseconds since boot).
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since boot; wraps like a 32-bit tick counter.
uint32_t TickCount();

// Milliseconds since boot, 64 bits.
uint64_t TickCount64();

// Id of the calling thread as the system knows it.
int CurrentThreadId();

}  // namespace platform
