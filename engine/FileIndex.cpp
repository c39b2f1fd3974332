/*
 * Keeps the index header as one flat byte array: integers sit little-endian at fixed offsets,
 * block states are packed four to a bitmap byte, and a CRC-32 over everything after the CRC field
 * guards it. markDone and markFailed refresh the update time and the CRC together; plain setters
 * leave the CRC stale until updateCrc. load checks length, magic and CRC before taking bytes over.
 */
#include "engine/FileIndex.h"

#include <zlib.h>

#include <cstring>

#include "platform/Text.h"

namespace engine {
namespace {
constexpr uint8_t kMagic[8] = {'Q', 'z', 'I', 'n', 'd', 'e', 'x', 0};

// Byte 0 is the least significant; the loop folds from the top byte down.
uint64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

void FileIndexInfo::reset(int64_t now) {
  bytes_.fill(0);
  std::memcpy(bytes_.data(), kMagic, sizeof kMagic);
  Put64(bytes_.data() + kCreatedOffset, static_cast<uint64_t>(now));
  Put64(bytes_.data() + kUpdatedOffset, static_cast<uint64_t>(now));
}

void FileIndexInfo::setAddress(const std::string& utf8Address) {
  std::string utf16 = platform::Utf8ToUtf16LeBytes(utf8Address);
  std::memset(bytes_.data() + kAddressOffset, 0, 520);
  // The field is cleared, then at most 518 bytes of whole UTF-16 units are copied, so its last two
  // bytes stay a zero terminator.
  std::memcpy(bytes_.data() + kAddressOffset, utf16.data(), std::min<size_t>(utf16.size() & ~size_t{1}, 518));
}

uint64_t FileIndexInfo::fileSize() const { return Get64(bytes_.data() + kFileSizeOffset); }
void FileIndexInfo::setFileSize(uint64_t size) { Put64(bytes_.data() + kFileSizeOffset, size); }
int64_t FileIndexInfo::created() const { return static_cast<int64_t>(Get64(bytes_.data() + kCreatedOffset)); }
int64_t FileIndexInfo::updated() const { return static_cast<int64_t>(Get64(bytes_.data() + kUpdatedOffset)); }
void FileIndexInfo::setUpdated(int64_t now) { Put64(bytes_.data() + kUpdatedOffset, static_cast<uint64_t>(now)); }

uint32_t FileIndexInfo::storedCrc() const {
  const uint8_t* p = bytes_.data() + kCrcOffset;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t FileIndexInfo::computeCrc() const {
  // Starts after the CRC field, so the magic and the stored CRC itself are not covered.
  return static_cast<uint32_t>(crc32(0L, bytes_.data() + kCreatedOffset, kSize - kCreatedOffset));
}

void FileIndexInfo::updateCrc() {
  uint32_t crc = computeCrc();
  for (int i = 0; i < 4; ++i) bytes_[kCrcOffset + i] = static_cast<uint8_t>(crc >> (8 * i));
}

uint32_t FileIndexInfo::blockCount() const {
  // Rounds up: one byte beyond a whole block makes two blocks; a size of 0 makes none.
  return static_cast<uint32_t>((fileSize() + kBlockSize - 1) / kBlockSize);
}

uint32_t FileIndexInfo::blockLength(uint32_t id) const {
  if (id == 0 || id > blockCount()) return 0;
  uint64_t offset = uint64_t{id - 1} * kBlockSize;
  // Only the last block can be shorter, holding what remains after the full ones.
  return static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, fileSize() - offset));
}

FileIndexInfo::State FileIndexInfo::state(uint32_t id) const {
  if (id / 4 >= kBitmapBytes) return kFree;
  // Four 2-bit states per byte, lowest bits first: id 5 is byte 1, shift 2. Ids beyond the bitmap
  // read as free.
  return static_cast<State>((bytes_[kBitmapOffset + id / 4] >> (2 * (id % 4))) & 3);
}

void FileIndexInfo::setState(uint32_t id, State state) {
  if (id / 4 >= kBitmapBytes) return;
  uint8_t& byte = bytes_[kBitmapOffset + id / 4];
  int shift = 2 * (id % 4);
  byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (state << shift));
}

void FileIndexInfo::markDone(uint32_t id, int64_t now) {
  if (id > blockCount()) return;
  setState(id, kDone);
  setUpdated(now);
  updateCrc();
}

void FileIndexInfo::markFailed(uint32_t id, int64_t now) {
  if (id > blockCount()) return;
  setState(id, kFailed);
  setUpdated(now);
  updateCrc();
}

uint64_t FileIndexInfo::doneBytes() const {
  uint64_t sum = 0;
  uint32_t n = blockCount();
  for (uint32_t id = 1; id <= n; ++id)
    if (state(id) == kDone) sum += blockLength(id);
  return sum;
}

bool FileIndexInfo::allDone() const {
  // A zero size never counts as finished, though it has no blocks.
  if (fileSize() == 0) return false;
  uint32_t n = blockCount();
  for (uint32_t id = 1; id <= n; ++id)
    if (state(id) != kDone) return false;
  return true;
}

void FileIndexInfo::resetUnfinished() {
  uint32_t n = blockCount();
  for (uint32_t id = 1; id <= n; ++id)
    if (state(id) != kDone) setState(id, kFree);
}

int64_t FileIndexInfo::load(const uint8_t* data, size_t length) {
  if (length != kSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) return -1;
  uint32_t stored = data[8] | (data[9] << 8) | (data[10] << 16) | (static_cast<uint32_t>(data[11]) << 24);
  if (static_cast<uint32_t>(crc32(0L, data + kCreatedOffset, kSize - kCreatedOffset)) != stored) return -1;
  std::memcpy(bytes_.data(), data, kSize);
  if (fileSize() > kMaxFileSize) return -1;
  // Taken and failed blocks from the earlier session become free again; the CRC is left as stored.
  resetUnfinished();
  return static_cast<int64_t>(fileSize());
}

}  // namespace engine
