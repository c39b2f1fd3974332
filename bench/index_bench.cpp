// Cost of the block index the engine keeps for every ".p2p" file: marking a
// block done (state, update time and the CRC over the 67116-byte header),
// loading a header at resume, and counting the done bytes for a progress
// report. At line rate the engine marks thousands of blocks a second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/FileIndex.h"

namespace {

engine::FileIndexInfo MakeIndex(uint64_t fileSize) {
  engine::FileIndexInfo index;
  index.reset(1700000000);
  index.setAddress("HTTP://download.example/Qz/gameplus/game.zip");
  index.setFileSize(fileSize);
  index.updateCrc();
  return index;
}

void BM_MarkDone(benchmark::State& state) {
  engine::FileIndexInfo index = MakeIndex(20ull << 30);  // a 20 GiB game
  const uint32_t blocks = index.blockCount();
  uint32_t id = 1;
  for (auto _ : state) {
    index.markDone(id, 1700000001);
    id = id % blocks + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarkDone);

void BM_LoadHeader(benchmark::State& state) {
  const engine::FileIndexInfo stored = MakeIndex(20ull << 30);
  engine::FileIndexInfo index;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.load(stored.bytes(), engine::FileIndexInfo::kSize));
  }
  state.SetBytesProcessed(state.iterations() * engine::FileIndexInfo::kSize);
}
BENCHMARK(BM_LoadHeader);

void BM_DoneBytes(benchmark::State& state) {
  engine::FileIndexInfo index = MakeIndex(static_cast<uint64_t>(state.range(0)) << 30);
  for (uint32_t id = 1; id <= index.blockCount(); id += 2) index.setState(id, engine::FileIndexInfo::kDone);
  for (auto _ : state) benchmark::DoNotOptimize(index.doneBytes());
}
BENCHMARK(BM_DoneBytes)->Arg(1)->Arg(20)->Arg(63);

}  // namespace
