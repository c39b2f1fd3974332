// The download engine's function interface. Every function may be called from
// any thread. Texts (addresses, paths) are UTF-8; the task report keeps the
// local path as UTF-16 so that the record stays 600 bytes long.
//
// A typical use:
//   P2SP_SetOption(P2SP_OPT_LOGPATH, folder, strlen(folder));   // optional
//   P2SP_Init(0);
//   uint32_t id = P2SP_CreateTask(0, "pdown://HTTP://host/file.zip", "/dl/file.zip");
//   P2SP_StartTask(id);
//   P2SP_TASK_INFO info{}; info.capacity = sizeof info;
//   P2SP_QueryTaskInfo(id, &info);   // poll; endCode 1 = complete, 2 = failed
//   P2SP_StopTask(id); P2SP_DeleteTask(id);
//   P2SP_Uninit();
#pragma once

#include <cstddef>
#include <cstdint>

// ---- result codes (P2SP_TASK_INFO::errorCode) ----
inline constexpr uint32_t P2SP_RESULT_OK = 0;               // success (file complete)
inline constexpr uint32_t P2SP_RESULT_BAD_STATE = 200;      // start of a task that is not new
inline constexpr uint32_t P2SP_RESULT_BAD_ADDRESS = 201;    // no host, path, port or connection count
inline constexpr uint32_t P2SP_RESULT_TEMP_FILE = 203;      // the temporary file could not be set up
inline constexpr uint32_t P2SP_RESULT_LENGTH_PROBE = 301;   // the file length could not be obtained
inline constexpr uint32_t P2SP_RESULT_SIZE_MISMATCH = 302;  // server length differs from the configured size
inline constexpr uint32_t P2SP_RESULT_NO_CONNECTION = 401;  // no connection could be made, or all died
inline constexpr uint32_t P2SP_RESULT_WRITE = 500;          // writing or saving the file failed

// ---- options of P2SP_SetOption ----
inline constexpr int P2SP_OPT_PEERID = 1;   // value: 32-bit client number, length 4
inline constexpr int P2SP_OPT_LOGPATH = 2;  // value: UTF-8 folder (ends in '/'), length in bytes

// ---- task report codes (P2SP_TASK_INFO::stateCode / endCode) ----
// This engine reports states 0, 3 and 4 and end codes 0, 1 and 2; the paused
// state and the timed-out end belong to the report's contract, and readers
// of the report handle them.
inline constexpr uint8_t P2SP_STATE_CREATED = 0;
inline constexpr uint8_t P2SP_STATE_PAUSED = 2;
inline constexpr uint8_t P2SP_STATE_STOPPED = 3;
inline constexpr uint8_t P2SP_STATE_ACTIVE = 4;  // start requested, downloading or over
inline constexpr uint8_t P2SP_END_RUNNING = 0;
inline constexpr uint8_t P2SP_END_SUCCESS = 1;
inline constexpr uint8_t P2SP_END_FAILED = 2;
inline constexpr uint8_t P2SP_END_TIMEOUT = 3;

// The engine configuration. Only the download limit has an effect.
struct P2SP_CONFIG_INFO {
  uint32_t useP2P;         // 0 or 1, stored only
  uint32_t downloadLimit;  // bytes per second shared by all running tasks, 0 = unlimited
  uint32_t uploadLimit;    // bytes per second, stored only
};

// The task report filled by P2SP_QueryTaskInfo: 600 bytes, no gaps.
struct P2SP_TASK_INFO {
  uint32_t capacity;          // in: bytes the caller's buffer holds; out: 0
  uint32_t taskId;
  uint64_t fileSize;          // 0 until known
  uint64_t downloaded;        // bytes present at start + transferred
  uint64_t transferred;       // bytes obtained since the task started
  uint64_t zero1;
  uint64_t transferred2;      // transferred, again
  uint8_t zero2[12];
  uint32_t secondSpeed;       // always 0
  uint32_t averageSpeed;      // bytes per second; 0 when no time passed since the last query
  uint8_t stateCode;          // P2SP_STATE_*
  uint8_t endCode;            // P2SP_END_* (for P2SP_STATE_ACTIVE)
  uint8_t zero3;
  uint8_t connectionCount;    // low byte of the connection count
  char16_t localPath[260];    // the target file, UTF-16, zero-padded
  uint32_t zero4;
  uint32_t errorCode;         // P2SP_RESULT_*
};
static_assert(sizeof(P2SP_TASK_INFO) == 600, "P2SP_TASK_INFO is 600 bytes");
static_assert(offsetof(P2SP_TASK_INFO, fileSize) == 8);
static_assert(offsetof(P2SP_TASK_INFO, secondSpeed) == 60);
static_assert(offsetof(P2SP_TASK_INFO, stateCode) == 68);
static_assert(offsetof(P2SP_TASK_INFO, localPath) == 72);
static_assert(offsetof(P2SP_TASK_INFO, errorCode) == 596);

// Time allowances and sizes of the engine. The defaults are the product's;
// tests shrink the allowances so that stalls end within seconds. Changes apply
// to tasks created afterwards.
struct P2SP_ENGINE_TUNING {
  uint32_t blockAllowanceMs = 60000;   // a block not complete after this is abandoned (105)
  uint32_t connectTimeoutMs = 15000;   // TCP/TLS connect
  uint32_t receiveTimeoutMs = 15000;   // no byte received for this long ends a request
  uint32_t retryPauseMs = 1000;        // pause after a failed connect or request
  uint32_t timerPassMs = 100;          // hand-out, limits, progress and completion pass
  uint32_t syncIntervalMs = 100;       // data sync + index commit cadence
  uint32_t maxRunBlocks = 1024;        // blocks one ranged request may carry (1 = one per request)
  uint32_t planPercent = 100;          // share of its planned part a run asks for at once
  uint32_t probeRunBlocks = 8;         // blocks the length probe asks for (at least 8: 2 MiB)
  uint32_t stealAfterMs = 3000;        // a slow run ending later than this gives blocks to idle ones
  uint32_t connectionCount = 0;        // 0 = as the address gives (1, 3 or 4)
  uint16_t reportPort = 0;             // engine report UDP port; 0 = the build setting
  char reportHost[64] = {};            // engine report host (IPv4); empty = the build setting
};

// Stores an option; 0. Works before P2SP_Init.
int P2SP_SetOption(int option, const void* value, int length);
// Stores the configuration (null stores nothing); 1. Works before P2SP_Init.
int P2SP_SetConfigInfo(const P2SP_CONFIG_INFO* info);
// Replaces the engine tuning (null restores the defaults); 0.
int P2SP_SetEngineTuning(const P2SP_ENGINE_TUNING* tuning);
// The engine tuning in force.
P2SP_ENGINE_TUNING P2SP_GetEngineTuning();
// Starts the engine: 0 when it runs, non-zero when its thread cannot start.
int P2SP_Init(uint32_t reserved);
// Shuts the engine down (every task goes); 0.
int P2SP_Uninit();
// The task id for `address` (an existing one for an address already
// registered), or 0 when none can be created or the engine does not run.
uint32_t P2SP_CreateTask(uint32_t reserved, const char* address, const char* localPath);
// 1 and `info` filled (its first min(capacity, 600) bytes), or 0 when there
// is no such task.
int P2SP_QueryTaskInfo(uint32_t taskId, P2SP_TASK_INFO* info);
// 1 when the task exists (whether or not the start was accepted), else 0.
int P2SP_StartTask(uint32_t taskId);
// 1 when the task exists, else 0. Stopping closes the temporary file; a new
// task for the same address and target resumes from it.
int P2SP_StopTask(uint32_t taskId);
// 1 when the task existed, else 0.
int P2SP_DeleteTask(uint32_t taskId);
// Body bytes received over HTTP by every task since P2SP_Init, including
// bytes of blocks that failed and are fetched again.
uint64_t P2SP_FetchedBytes();
