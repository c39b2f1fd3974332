// The block record that travels from a task to a connection and back, the
// block error codes and the task callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
inline constexpr uint32_t kBlockBadRange = 106;      // the answer holds other bytes than asked (Content-Range)
inline constexpr uint32_t kBlockChanged = 107;       // the file changed on the origin (validator or total)
inline constexpr uint32_t kBlockRefused = 108;       // a refusal that waiting cannot change (TLS, redirects, ...)
inline constexpr uint32_t kBlockRetryLater = 109;    // the origin is busy (408, 429, 5xx): try again later
inline constexpr uint32_t kBlockNoRanges = 110;      // the origin answered a range with the whole file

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

// The last HTTP status and transport or file failure seen for a task.
struct TaskCause {
  int32_t httpStatus = 0;
  int32_t transportError = 0;
  std::string text;
  bool operator==(const TaskCause&) const = default;
};

struct _dl_block_info {
  uint32_t taskId = 0;
  uint32_t blockId = 0;       // 0 = the length probe
  uint64_t offset = 0;        // probe: the file length learnt
  uint32_t length = 0;        // probe: body bytes carried (small files)
  uint64_t fileSize = 0;      // the task's file size when handed out (0 for the probe)
  bool acceptWhole = false;   // the origin ignores ranges: its whole answer is taken for this run
  uint32_t errorCode = 0;
  uint32_t handoutTick = 0;
  uint32_t allowance = 60000;
  uint32_t retryAfterMs = 0;  // returned with kBlockRetryLater: the origin's Retry-After
  uint8_t sourceType = 0;
  uint32_t probeAsk = 0;           // probe: bytes its request asks for from the start
  uint64_t streamLength = 0;       // probe: bytes of the file its answer goes on with
  bool streamRanged = false;       // probe: the answer holds just the range asked for
  bool streaming = false;          // probe: the answer goes on with the file (adoptStream)
  bool lengthUnknown = false;      // probe: no length; the answer comes back cut into blocks
  bool streamEnd = false;          // the last piece of an answer without length
  const void* carrier = nullptr;   // the connection that returned it
  BlockBuffer data;  // `length` bytes
  TaskCause cause;   // what the connection last met (empty when nothing new)
  std::string validator;  // probe: the origin's validator (strong ETag, else Last-Modified)
};

// Reports of the engine-side tasks to the task registry (action thread).
class CTaskManagerCallback {
 public:
  virtual void onTaskInit(uint32_t id, uint32_t code, uint64_t size, uint64_t doneSize) = 0;
  virtual void onTaskOver(uint32_t id, uint32_t code) = 0;
  virtual void onTaskProgress(uint32_t id, uint64_t downloaded, uint32_t connections) = 0;
  virtual void onManagerExit() = 0;
  // The task's last HTTP status and failure changed.
  virtual void onTaskCause(uint32_t id, const TaskCause& cause) = 0;

 protected:
  ~CTaskManagerCallback() = default;
};

}  // namespace engine
