/*
 * Keeps one CTaskInfo record per download address in a lock-guarded list, and owns the action
 * thread (CDlManager). Application calls create, start, stop, delete and query records and queue
 * actions for that thread. The thread reports back through the on* callbacks, which take the same
 * recursive lock to update state, sizes, speed samples and causes. queryTask turns a record into
 * P2SP_TASK_INFO through fill. shutdown waits for the exit callback before joining the thread.
 */
#include "engine/TaskManager.h"

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "engine/WriteLog.h"
#include "platform/Text.h"
#include "platform/Tick.h"

namespace engine {

// Atomic, so ids stay unique across threads: the first call returns 100, the next 101, and so on.
uint32_t NextTaskId() {
  static std::atomic<uint32_t> next{100};
  return next.fetch_add(1);
}

namespace {
uint32_t AddressCrc(const std::string& address) {
  std::string bytes = platform::Utf8ToUtf16LeBytes(address);
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}
}  // namespace

CTaskInfo::CTaskInfo(uint32_t taskId, std::string addr, std::string localPath, CTaskManager* manager)
    : id(taskId), address(std::move(addr)), path(std::move(localPath)), owner(manager) {
  sampleTick = speedTick = platform::TickCount();
}

int CTaskInfo::startTask() {
  // Only a fresh or stopped task may start; one already requested, downloading or over is logged
  // and left alone, returning 0.
  if (state != kCreated && state != kStopped) {
    ELOG("TaskId[%d]startTask 状态不对[%d]", static_cast<int>(id), state);
    return 0;
  }
  ELOG("TaskId[%d]startTask ", static_cast<int>(id));
  if (CDlManager* manager = owner->manager()) manager->queueStart(id);
  state = kStartRequested;
  return 1;
}

void CTaskInfo::stopTask() {
  ELOG("TaskId[%d]stopTask", static_cast<int>(id));
  if (CDlManager* manager = owner->manager()) manager->queueStop(id);
  state = kStopped;
}

void CTaskInfo::onProgress(uint64_t downloaded, uint32_t count, uint32_t now) {
  if (state != kOver && state != kStopped) state = kDownloading;
  connections = count;
  // Two reports in the same tick would divide by zero, so they update only the connection count.
  if (now != sampleTick) {
    uint32_t delta = static_cast<uint32_t>(downloaded) - static_cast<uint32_t>(transferred);
    // Bytes per second over the interval: 500000 new bytes in 250 ms give 500000 x 1000 / 250 =
    // 2000000.
    uint32_t sample = static_cast<uint32_t>(uint64_t{delta} * 1000 / (now - sampleTick));
    std::memmove(samples, samples + 1, sizeof samples - sizeof samples[0]);
    samples[kSamples - 1] = sample;
    transferred = downloaded;
    sampleTick = now;
  }
}

void CTaskInfo::fill(P2SP_TASK_INFO& info, uint32_t now) {
  // Zeroing first leaves endCode and averageSpeed at 0 unless set below, so a second query in the
  // same tick reports speed 0.
  std::memset(&info, 0, sizeof info);
  info.taskId = id;
  info.fileSize = fileSize;
  info.downloaded = baseSize + transferred;
  info.transferred = transferred;
  info.transferred2 = transferred;
  if (now != speedTick) {
    uint64_t sum = 0;
    uint32_t count = 0;
    // Empty slots are skipped so a young task is not averaged down: samples 2000 and 4000 among
    // zeros give 3000.
    for (uint32_t sample : samples)
      if (sample != 0) {
        sum += sample;
        ++count;
      }
    info.averageSpeed = count ? static_cast<uint32_t>(sum / count) : 0;
    ELOG("TaskId[%d]下载速度[%d]", static_cast<int>(id), static_cast<int>(info.averageSpeed));
    speedTick = now;
  }
  // Start requested, downloading and over all report as active; only over also sets endCode,
  // success when errorCode is 0.
  if (state == kCreated) info.stateCode = P2SP_STATE_CREATED;
  else if (state == kStopped) info.stateCode = P2SP_STATE_STOPPED;
  else info.stateCode = P2SP_STATE_ACTIVE;
  if (state == kOver) info.endCode = errorCode == 0 ? P2SP_END_SUCCESS : P2SP_END_FAILED;
  info.connectionCount = static_cast<uint8_t>(connections);
  std::u16string wide = platform::Utf8ToUtf16(path);
  std::memcpy(info.localPath, wide.data(), std::min<size_t>(wide.size(), 259) * sizeof(char16_t));
  info.errorCode = errorCode;
}

CTaskManager::~CTaskManager() { shutdown(); }

bool CTaskManager::start() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  manager_ = std::make_unique<CDlManager>(this);
  managerRunning_ = true;
  if (manager_->start() != 0) {
    manager_.reset();
    managerRunning_ = false;
    return false;
  }
  return true;
}

void CTaskManager::shutdown() {
  std::unique_ptr<CDlManager> manager;
  {
    std::unique_lock<std::recursive_mutex> guard(lock_);
    if (manager_) {
      manager_->queueQuit();
      // Waits in 500 ms steps, at most three, for onManagerExit to clear managerRunning_; the wait
      // releases lock_ so that callback can take it.
      for (int i = 0; i < 3 && managerRunning_; ++i) exited_.wait_for(guard, std::chrono::milliseconds(500));
      manager = std::move(manager_);
    }
  }
  // The join happens after the lock is released, because the thread's callbacks still take lock_
  // and would otherwise block it.
  manager.reset();  // joins the action thread
  std::lock_guard<std::recursive_mutex> guard(lock_);
  records_.clear();
}

CTaskInfo* CTaskManager::find(uint32_t id) {
  for (CTaskInfo* record : records_)
    if (record->id == id) return record;
  return nullptr;
}

uint32_t CTaskManager::createTask(const std::string& address, const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!manager_) return 0;
  uint32_t crc = AddressCrc(address);
  // An address already registered returns its existing id; the CRC screens cheaply and the full
  // string confirms.
  for (CTaskInfo* record : records_)
    if (AddressCrc(record->address) == crc && record->address == address) return record->id;
  uint32_t id = NextTaskId();
  auto record = std::make_unique<CTaskInfo>(id, address, path, this);
  // The list holds the pointer only when pushFront returns 0; release then hands it over, and on
  // failure the unique_ptr frees the record.
  if (records_.pushFront(record.get()) != 0) return 0;
  record.release();
  manager_->queueCreate(id, address, path);
  return id;
}

int CTaskManager::queryTask(uint32_t id, P2SP_TASK_INFO* info) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CTaskInfo* record = find(id);
  if (!record || !info) return 0;
  // The caller's capacity is read before the copy overwrites the struct; it caps the bytes copied,
  // so a caller with a smaller struct gets only its leading fields.
  uint32_t capacity = info->capacity;
  P2SP_TASK_INFO filled;
  record->fill(filled, platform::TickCount());
  std::memcpy(info, &filled, std::min<size_t>(capacity, sizeof filled));
  if (capacity >= sizeof(uint32_t)) info->capacity = 0;
  return 1;
}

int CTaskManager::queryCause(uint32_t id, P2SP_TASK_CAUSE* cause) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CTaskInfo* record = find(id);
  if (!record || !cause) return 0;
  std::memset(cause, 0, sizeof *cause);
  cause->httpStatus = record->cause.httpStatus;
  cause->transportError = record->cause.transportError;
  std::strncpy(cause->text, record->cause.text.c_str(), sizeof cause->text - 1);
  return 1;
}

void CTaskManager::onTaskCause(uint32_t id, const TaskCause& cause) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (CTaskInfo* record = find(id)) record->cause = cause;
}

int CTaskManager::startTask(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CTaskInfo* record = find(id);
  if (!record) return 0;
  record->startTask();
  return 1;
}

int CTaskManager::stopTask(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CTaskInfo* record = find(id);
  if (!record) return 0;
  record->stopTask();
  return 1;
}

int CTaskManager::deleteTask(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = records_.begin();
  while (it != records_.end() && (*it)->id != id) ++it;
  if (it == records_.end()) return 0;
  records_.erase(it);
  if (manager_) manager_->queueStop(id);
  return 1;
}

void CTaskManager::onTaskInit(uint32_t id, uint32_t code, uint64_t size, uint64_t doneSize) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CTaskInfo* record = find(id);
  if (!record) return;
  // A nonzero code ends the task at once; otherwise the size and bytes already present are stored,
  // and a stopped task stays stopped.
  if (code != 0) {
    record->errorCode = code;
    record->state = CTaskInfo::kOver;
  } else {
    record->fileSize = size;
    record->baseSize = doneSize;
    if (record->state != CTaskInfo::kStopped) record->state = CTaskInfo::kDownloading;
  }
}

void CTaskManager::onTaskOver(uint32_t id, uint32_t code) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CTaskInfo* record = find(id);
  if (!record) return;
  record->errorCode = code;
  record->state = CTaskInfo::kOver;
}

void CTaskManager::onTaskProgress(uint32_t id, uint64_t downloaded, uint32_t connections) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CTaskInfo* record = find(id);
  if (!record) return;
  record->onProgress(downloaded, connections, platform::TickCount());
}

void CTaskManager::onManagerExit() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  managerRunning_ = false;
  exited_.notify_all();
}

}  // namespace engine
