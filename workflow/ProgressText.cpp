#include "workflow/ProgressText.h"

#include "platform/Text.h"

std::string FormatSize(uint64_t bytes) {
  constexpr uint64_t kMiB = 1ull << 20, kGiB = 1ull << 30, kTiB = 1ull << 40;
  if (bytes < kGiB) return platform::Format("%.2fMB", static_cast<double>(bytes) / kMiB);
  if (bytes < kTiB) return platform::Format("%.2fGB", static_cast<double>(bytes) / kGiB);
  return std::string();
}

std::string FormatSpeed(uint32_t speed) {
  const double s = speed;
  if (speed == 0) return "0KB/S";
  if (speed < 1024u) return platform::Format("%.2fB/S", s);
  if (speed < 1048576u) return platform::Format("%.2fKB/S", s / 1024.0);
  if (speed < 1073741824u) return platform::Format("%.2fMB/S", s / 1048576.0);
  return platform::Format("%.2fGB/S", s / 1073741824.0);
}

int ProgressPercent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

std::string RunningProgressText(uint32_t speed, int percent, uint64_t fileSize,
                                uint64_t downloaded) {
  const std::string speedText = FormatSpeed(speed);
  if (speed == 0) return platform::Format("速度: %s, 进度: %d%%", speedText.c_str(), percent);
  // A report may briefly hold more than the size (never in a sound engine);
  // no wrap-around into a huge remaining time then.
  const uint64_t left = fileSize > downloaded ? fileSize - downloaded : 0;
  const uint32_t seconds = static_cast<uint32_t>(left / speed);
  const unsigned hours = seconds / 3600;
  const unsigned minutes = (seconds % 3600) / 60;
  const unsigned secs = (seconds % 3600) % 60;
  if (hours > 0) {
    return platform::Format("速度: %s, 进度: %d%%, 剩余时间: %u:%02u:%02u", speedText.c_str(),
                            percent, hours, minutes, secs);
  }
  return platform::Format("速度: %s, 进度: %d%%, 剩余时间: %02u:%02u", speedText.c_str(), percent,
                          minutes, secs);
}
