#include "workflow/ProgressText.h"

#include "platform/Language.h"
#include "platform/Text.h"
#include "platform/Units.h"

std::string FormatSize(uint64_t bytes) { return platform::FormatBytes(bytes); }

std::string FormatSpeed(uint32_t speed) { return platform::FormatRate(speed); }

int ProgressPercent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

std::string RunningProgressText(uint32_t speed, int percent, uint64_t fileSize,
                                uint64_t downloaded) {
  const std::string speedText = FormatSpeed(speed);
  if (speed == 0) return platform::Format(platform::Tr("速度: %s, 进度: %d%%"), speedText.c_str(), percent);
  // A report may briefly hold more than the size (never in a sound engine);
  // no wrap-around into a huge remaining time then.
  const uint64_t left = fileSize > downloaded ? fileSize - downloaded : 0;
  const uint32_t seconds = static_cast<uint32_t>(left / speed);
  return platform::Format(platform::Tr("速度: %s, 进度: %d%%, 剩余时间: %s"), speedText.c_str(), percent,
                          platform::FormatDuration(seconds).c_str());
}
