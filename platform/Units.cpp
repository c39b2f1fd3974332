/*
 * Turns byte counts, byte rates and second counts into short texts with binary units.
 */
#include "platform/Units.h"

#include "platform/Text.h"

namespace platform {
namespace {
constexpr double kKiB = 1024.0, kMiB = kKiB * 1024.0, kGiB = kMiB * 1024.0, kTiB = kGiB * 1024.0;
}

std::string FormatBytes(uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  // Sizes under 1 GiB, even a few bytes, are shown in MiB: 1572864 gives 1.50MiB.
  if (b < kGiB) return Format("%.2fMiB", b / kMiB);
  if (b < kTiB) return Format("%.2fGiB", b / kGiB);
  return Format("%.2fTiB", b / kTiB);
}

std::string FormatRate(uint64_t speed) {
  const double s = static_cast<double>(speed);
  // Zero is handled on its own; 512 gives 512.00B/s and 1536 gives 1.50KiB/s.
  if (speed == 0) return "0KiB/s";
  if (s < kKiB) return Format("%.2fB/s", s);
  if (s < kMiB) return Format("%.2fKiB/s", s / kKiB);
  if (s < kGiB) return Format("%.2fMiB/s", s / kMiB);
  return Format("%.2fGiB/s", s / kGiB);
}

std::string FormatDuration(uint64_t seconds) {
  // 3725 splits into 1, 2 and 5 and gives "1:02:05"; 125 gives "02:05".
  const uint64_t h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
  if (h > 0) return Format("%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                           static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
  return Format("%02llu:%02llu", static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
}

}  // namespace platform
