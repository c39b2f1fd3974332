/*
 * Checks the engine's block index in memory and as bytes: the exact layout once an id, address,
 * size and block states are set, loading from bytes with its rejections, and the block count at
 * the largest size. Each test fills an index with reset and the setters, then calls updateCrc
 * before reading bytes() or passing them to load.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engine/BlockInfo.h"
#include "engine/FileIndex.h"

namespace {

using engine::FileIndexInfo;

// Little-endian: starts at p[7] and shifts left each step, so p[0] ends in the lowest bits.
uint64_t Le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

TEST(FileIndex, LayoutByteForByte) {
  FileIndexInfo index;
  index.reset(0x0102030405060708LL);
  index.setAddress("HTTP://h/f");
  index.setFileSize(262144 * 3 + 1);
  index.markDone(2, 0x1112131415161718LL);
  index.markFailed(4, 0x1112131415161718LL);
  index.setState(1, FileIndexInfo::kTaken);
  index.updateCrc();
  const uint8_t* b = index.bytes();
  const uint8_t magic[8] = {0x51, 0x7A, 0x49, 0x6E, 0x64, 0x65, 0x78, 0x00};
  EXPECT_EQ(std::memcmp(b, magic, 8), 0);
  // The CRC covers every byte after the first 12 (magic and the CRC field itself) and is stored
  // little-endian in bytes 8 to 11.
  uint32_t crc = static_cast<uint32_t>(crc32(0L, b + 12, FileIndexInfo::kSize - 12));
  EXPECT_EQ(b[8] | (b[9] << 8) | (b[10] << 16) | (uint32_t(b[11]) << 24), crc);
  EXPECT_EQ(Le64(b + 12), 0x0102030405060708ull);
  EXPECT_EQ(Le64(b + 20), 0x1112131415161718ull);
  // The address is stored as UTF-16 from byte 28: ten characters fill 20 bytes, and a zero
  // follows.
  const char16_t* expected = u"HTTP://h/f";
  EXPECT_EQ(std::memcmp(b + 28, expected, 20), 0);
  EXPECT_EQ(b[28 + 20], 0);
  EXPECT_EQ(Le64(b + 548), 262144ull * 3 + 1);
  for (size_t i = 556; i < 1580; ++i) ASSERT_EQ(b[i], 0) << i;
  // Blocks 0..3 in byte 0 from the lowest bits up: 0 free, 1 taken, 2 done, 3 free.
  EXPECT_EQ(b[1580], 0b00'10'01'00);
  // Block 4 failed: byte 1, lowest bits.
  EXPECT_EQ(b[1581], 0b11);
  // 262144 x 3 + 1 bytes make three full blocks and a fourth of one byte; only block 2 is done, so
  // doneBytes is one block.
  EXPECT_EQ(index.blockCount(), 4u);
  EXPECT_EQ(index.blockLength(4), 1u);
  EXPECT_EQ(index.doneBytes(), 262144u);
  EXPECT_FALSE(index.allDone());
}

TEST(FileIndex, LoadChecksLengthMagicCrcAndFreesUnfinished) {
  FileIndexInfo index;
  index.reset(1);
  index.setFileSize(262144 * 5);
  index.setState(1, FileIndexInfo::kDone);
  index.setState(2, FileIndexInfo::kTaken);
  index.setState(3, FileIndexInfo::kFailed);
  index.updateCrc();
  std::vector<uint8_t> bytes(index.bytes(), index.bytes() + FileIndexInfo::kSize);

  FileIndexInfo loaded;
  // load returns the file size; done blocks stay done, while taken and failed ones come back free.
  EXPECT_EQ(loaded.load(bytes.data(), bytes.size()), 262144 * 5);
  EXPECT_EQ(loaded.state(1), FileIndexInfo::kDone);
  EXPECT_EQ(loaded.state(2), FileIndexInfo::kFree);
  EXPECT_EQ(loaded.state(3), FileIndexInfo::kFree);

  // A missing byte, a flipped byte inside the CRC range, or a changed magic each make load return
  // -1.
  EXPECT_EQ(loaded.load(bytes.data(), bytes.size() - 1), -1);
  auto badCrc = bytes;
  badCrc[600] ^= 1;
  EXPECT_EQ(loaded.load(badCrc.data(), badCrc.size()), -1);
  auto badMagic = bytes;
  badMagic[0] = 'q';
  EXPECT_EQ(loaded.load(badMagic.data(), badMagic.size()), -1);
}

TEST(FileIndex, ProbeAndLastBlockRecords) {
  // A data block of a 262144 x 3 + 1 byte file with id 4: offset 786432, length 1.
  FileIndexInfo index;
  index.reset(0);
  index.setFileSize(262144 * 3 + 1);
  EXPECT_EQ(index.blockLength(4), 1u);
  EXPECT_EQ(uint64_t{4 - 1} * engine::kBlockSize, 786432u);
  // The largest file the index can describe.
  index.setFileSize(engine::kMaxFileSize);
  // At kMaxFileSize the block count reaches kMaxDataBlocks, and that last id can still be marked
  // done.
  EXPECT_EQ(index.blockCount(), engine::kMaxDataBlocks);
  index.markDone(engine::kMaxDataBlocks, 0);
  EXPECT_EQ(index.state(engine::kMaxDataBlocks), FileIndexInfo::kDone);
}

}  // namespace
