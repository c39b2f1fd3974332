// The one unit system of every size and speed the programs show: binary
// multiples (1 KiB = 1024 bytes), labelled KiB, MiB, GiB.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// "%.2fMiB" below 1 GiB, "%.2fGiB" below 1 TiB, "%.2fTiB" above.
std::string FormatBytes(uint64_t bytes);

// "0KiB/s" for 0, else "%.2fB/s", "%.2fKiB/s", "%.2fMiB/s" or "%.2fGiB/s".
std::string FormatRate(uint64_t bytesPerSecond);

// Seconds as "MM:SS" below an hour, "H:MM:SS" from an hour on.
std::string FormatDuration(uint64_t seconds);

}  // namespace platform
