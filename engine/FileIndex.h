// The "QzIndex" block index that follows the data in a ".p2p" file: a
// 67116-byte little-endian header with a CRC-32, the address, the file size
// and a bitmap of 2-bit block states (block 0 is the length probe).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/BlockInfo.h"

namespace engine {

class FileIndexInfo {
 public:
  static constexpr size_t kSize = 67116;
  static constexpr size_t kCrcOffset = 8;
  static constexpr size_t kCreatedOffset = 12;
  static constexpr size_t kUpdatedOffset = 20;
  static constexpr size_t kAddressOffset = 28;
  static constexpr size_t kFileSizeOffset = 548;
  static constexpr size_t kBitmapOffset = 1580;
  static constexpr size_t kBitmapBytes = 65536;

  enum State : uint8_t { kFree = 0, kTaken = 1, kDone = 2, kFailed = 3 };

  // Magic, both times = `now`, everything else zero.
  void reset(int64_t now);

  void setAddress(const std::string& utf8Address);
  uint64_t fileSize() const;
  void setFileSize(uint64_t size);
  int64_t created() const;
  int64_t updated() const;
  void setUpdated(int64_t now);
  uint32_t storedCrc() const;
  uint32_t computeCrc() const;
  void updateCrc();

  // Number of data blocks (1..n).
  uint32_t blockCount() const;
  uint32_t blockLength(uint32_t id) const;
  State state(uint32_t id) const;
  void setState(uint32_t id, State state);

  // Sets a data block's state (ids above n ignored), the update time and the CRC.
  void markDone(uint32_t id, int64_t now);
  void markFailed(uint32_t id, int64_t now);
  uint64_t doneBytes() const;
  bool allDone() const;
  // Every data block not done becomes free.
  void resetUnfinished();

  // Takes over a header read from a file: the stored file size, or -1 when
  // the length, the magic or the CRC is wrong.
  int64_t load(const uint8_t* data, size_t length);

  const uint8_t* bytes() const { return bytes_.data(); }
  uint8_t* bytes() { return bytes_.data(); }

 private:
  std::array<uint8_t, kSize> bytes_{};
};

}  // namespace engine
