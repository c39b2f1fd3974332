// The block record that travels from a task to a connection and back, the
// block error codes and the task callbacks.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

inline constexpr uint32_t kBlockSize = 262144;            // 256 KiB
inline constexpr uint64_t kSmallFileLimit = 2097152;      // below: fetched whole by the probe
inline constexpr uint32_t kMaxDataBlocks = 262143;        // what the index can describe
inline constexpr uint64_t kMaxFileSize = uint64_t{kMaxDataBlocks} * kBlockSize;

// Block error codes of a connection.
inline constexpr uint32_t kBlockOk = 0;
inline constexpr uint32_t kBlockNoConnection = 100;  // more than five failed connects/requests
inline constexpr uint32_t kBlockBadStatus = 101;     // HTTP status not accepted
inline constexpr uint32_t kBlockBadLength = 102;     // Content-Length differs from what was asked
inline constexpr uint32_t kBlockShort = 103;         // fewer bytes than announced
inline constexpr uint32_t kBlockReleased = 104;      // handed back unread (rest of a run cut short)
inline constexpr uint32_t kBlockTimeout = 105;       // the block's time allowance ran out

inline constexpr uint8_t kSourceHttp = 1;
inline constexpr uint8_t kSourceP2P = 2;

// Block buffers of the full block size are recycled through a small pool, so
// that a long download does not keep asking the allocator for 256 KiB pieces.
struct BlockBufferDeleter {
  uint32_t capacity = 0;
  void operator()(uint8_t* buffer) const;
};
using BlockBuffer = std::unique_ptr<uint8_t[], BlockBufferDeleter>;
// A buffer of `length` bytes, or null when memory is short.
BlockBuffer AllocateBlockBuffer(uint32_t length);

struct _dl_block_info {
  uint32_t taskId = 0;
  uint32_t blockId = 0;       // 0 = the length probe
  uint64_t offset = 0;        // probe: the file length learnt
  uint32_t length = 0;        // probe: body bytes carried (small files)
  uint32_t errorCode = 0;
  uint32_t handoutTick = 0;
  uint32_t allowance = 60000;
  uint8_t sourceType = 0;
  uint32_t probeAsk = 0;           // probe: bytes its request asks for from the start
  uint64_t streamLength = 0;       // probe: bytes of the file its answer goes on with
  bool streamRanged = false;       // probe: the answer holds just the range asked for
  bool streaming = false;          // probe: the answer goes on with the file (adoptStream)
  const void* carrier = nullptr;   // the connection that returned it
  BlockBuffer data;  // `length` bytes
};

// Reports of the engine-side tasks to the task registry (action thread).
class CTaskManagerCallback {
 public:
  virtual void onTaskInit(uint32_t id, uint32_t code, uint64_t size, uint64_t doneSize) = 0;
  virtual void onTaskOver(uint32_t id, uint32_t code) = 0;
  virtual void onTaskProgress(uint32_t id, uint64_t downloaded, uint32_t connections) = 0;
  virtual void onManagerExit() = 0;

 protected:
  ~CTaskManagerCallback() = default;
};

}  // namespace engine
