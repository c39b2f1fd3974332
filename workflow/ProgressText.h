// Texts of the progress display: sizes, speeds and the remaining time.
#pragma once

#include <cstdint>
#include <string>

// Binary units: "%.2fMiB" below 1 GiB, then "%.2fGiB", then "%.2fTiB".
std::string FormatSize(uint64_t bytes);

// "0KiB/s", "%.2fB/s", "%.2fKiB/s", "%.2fMiB/s" or "%.2fGiB/s".
std::string FormatSpeed(uint32_t bytesPerSecond);

// Percent of `done` in `total` with the fraction cut off (0 when total is 0).
int ProgressPercent(uint64_t done, uint64_t total);

// The running line: "速度: %s, 进度: %d%%" followed by the remaining time
// ("剩余时间: %02d:%02d" or "%d:%02d:%02d") when the speed is not 0.
std::string RunningProgressText(uint32_t speed, int percent, uint64_t fileSize,
                                uint64_t downloaded);
