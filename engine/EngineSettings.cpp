/*
 * Keeps the engine-wide tuning and configuration behind one mutex, returning copies taken under
 * it, and keeps the fetched-byte count as a separate lock-free atomic.
 */
#include "engine/EngineSettings.h"

#include <mutex>

namespace engine {
namespace {
std::mutex g_lock;
P2SP_ENGINE_TUNING g_tuning;
P2SP_CONFIG_INFO g_config{0, 0, 0};
std::atomic<uint64_t> g_fetched{0};
}  // namespace

P2SP_ENGINE_TUNING CurrentTuning() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_tuning;
}

void SetTuning(const P2SP_ENGINE_TUNING& tuning) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_tuning = tuning;
  // Terminates the report host even when the caller filled the whole buffer.
  g_tuning.reportHost[sizeof g_tuning.reportHost - 1] = '\0';
}

P2SP_CONFIG_INFO CurrentConfig() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_config;
}

void SetConfig(const P2SP_CONFIG_INFO& config) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_config = config;
}

std::atomic<uint64_t>& FetchedBytes() { return g_fetched; }

}  // namespace engine
