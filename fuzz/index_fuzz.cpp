// The "QzIndex" header at the end of a ".p2p" file. An input whose first byte
// is odd gets its CRC put right first, so that the checks after the CRC are
// reached as well.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/FileIndex.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool fixCrc = data[0] & 1;
  std::vector<uint8_t> bytes(data + 1, data + size);
  // Short inputs stand for the first bytes of a header whose rest is zero.
  if (fixCrc && bytes.size() < engine::FileIndexInfo::kSize) bytes.resize(engine::FileIndexInfo::kSize, 0);
  if (fixCrc && bytes.size() >= engine::FileIndexInfo::kSize) {
    uint32_t crc = static_cast<uint32_t>(crc32(0L, bytes.data() + 12, engine::FileIndexInfo::kSize - 12));
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  engine::FileIndexInfo index;
  int64_t stored = index.load(bytes.data(), bytes.size());
  if (stored < 0) return 0;
  fuzzsupport::Require(static_cast<uint64_t>(stored) == index.fileSize(), "the result is the stored size");
  fuzzsupport::Require(stored <= static_cast<int64_t>(engine::kMaxFileSize), "sizes beyond the limit are refused");
  uint32_t n = index.blockCount();
  uint64_t done = 0;
  for (uint32_t id = 1; id <= n; ++id) {
    engine::FileIndexInfo::State s = index.state(id);
    fuzzsupport::Require(s == engine::FileIndexInfo::kFree || s == engine::FileIndexInfo::kDone,
                         "a loaded index holds only free and done blocks");
    if (s == engine::FileIndexInfo::kDone) done += index.blockLength(id);
  }
  fuzzsupport::Require(done == index.doneBytes(), "doneBytes sums the done blocks");
  fuzzsupport::Require(done <= index.fileSize(), "no more done than the file");
  (void)index.allDone();
  return 0;
}
