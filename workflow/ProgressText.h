// Texts of the progress display: sizes, speeds and the remaining time.
#pragma once

#include <cstdint>
#include <string>

// "%.2fMB" below 1 GiB, "%.2fGB" below 1 TiB, empty from 1 TiB on.
std::string FormatSize(uint64_t bytes);

// "0KB/S", "%.2fB/S", "%.2fKB/S", "%.2fMB/S" or "%.2fGB/S".
std::string FormatSpeed(uint32_t bytesPerSecond);

// Percent of `done` in `total` with the fraction cut off (0 when total is 0).
int ProgressPercent(uint64_t done, uint64_t total);

// The running line: "速度: %s, 进度: %d%%" followed by the remaining time
// ("剩余时间: %02d:%02d" or "%d:%02d:%02d") when the speed is not 0.
std::string RunningProgressText(uint32_t speed, int percent, uint64_t fileSize,
                                uint64_t downloaded);
