// Engine-wide settings and counters: the tuning in force, the configuration
// and the count of body bytes fetched over HTTP.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/P2SP.h"

namespace engine {

P2SP_ENGINE_TUNING CurrentTuning();
void SetTuning(const P2SP_ENGINE_TUNING& tuning);

P2SP_CONFIG_INFO CurrentConfig();
void SetConfig(const P2SP_CONFIG_INFO& config);

std::atomic<uint64_t>& FetchedBytes();

}  // namespace engine
