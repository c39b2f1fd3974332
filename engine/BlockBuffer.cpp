/*
 * Keeps up to 32 freed block-sized buffers in a mutex-guarded pool. AllocateBlockBuffer reuses one
 * when asked for exactly kBlockSize, and the deleter returns such buffers to the pool.
 */
#include <mutex>
#include <new>
#include <vector>

#include "engine/BlockInfo.h"

namespace engine {
namespace {
constexpr size_t kPoolLimit = 32;
std::mutex g_poolLock;
std::vector<uint8_t*>& Pool() {
  static auto* pool = new std::vector<uint8_t*>();  // lives until exit
  return *pool;
}
}  // namespace

void BlockBufferDeleter::operator()(uint8_t* buffer) const {
  if (!buffer) return;
  // The stored capacity, not any later use, decides pooling; buffers beyond the limit are freed.
  if (capacity == kBlockSize) {
    std::lock_guard<std::mutex> guard(g_poolLock);
    if (Pool().size() < kPoolLimit) {
      Pool().push_back(buffer);
      return;
    }
  }
  delete[] buffer;
}

BlockBuffer AllocateBlockBuffer(uint32_t length) {
  if (length == kBlockSize) {
    std::lock_guard<std::mutex> guard(g_poolLock);
    if (!Pool().empty()) {
      uint8_t* buffer = Pool().back();
      Pool().pop_back();
      return BlockBuffer(buffer, BlockBufferDeleter{kBlockSize});
    }
  }
  // A zero length still gets one byte; nothrow new may return null instead of throwing.
  uint32_t capacity = length == 0 ? 1 : length;
  return BlockBuffer(new (std::nothrow) uint8_t[capacity], BlockBufferDeleter{capacity});
}

}  // namespace engine
