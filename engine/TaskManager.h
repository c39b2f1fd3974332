// The task registry: the application's view of every task, kept up to date
// by the action thread's callbacks, and the owner of the action thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/BlockInfo.h"
#include "engine/DlManager.h"
#include "engine/P2SP.h"
#include "engine/SingleLink.h"

namespace engine {

class CTaskManager;

class CTaskInfo {
 public:
  static constexpr int kCreated = 0, kStartRequested = 1, kDownloading = 2, kStopped = 3, kOver = 4;
  static constexpr int kSamples = 20;

  CTaskInfo(uint32_t id, std::string address, std::string path, CTaskManager* owner);
  virtual ~CTaskInfo() = default;

  // Under the registry's lock.
  int startTask();
  void stopTask();
  void fill(P2SP_TASK_INFO& info, uint32_t now);
  void onProgress(uint64_t downloaded, uint32_t connections, uint32_t now);

  uint32_t id;
  std::string address;
  std::string path;
  CTaskManager* owner;
  uint64_t fileSize = 0;
  uint64_t baseSize = 0;
  uint64_t transferred = 0;
  uint32_t connections = 0;
  uint32_t errorCode = 0;
  int state = kCreated;
  uint32_t sampleTick = 0;
  uint32_t speedTick = 0;
  uint32_t samples[kSamples] = {};
  TaskCause cause;
};

class CTaskManager : public CTaskManagerCallback {
 public:
  CTaskManager() = default;
  virtual ~CTaskManager();

  // Starts the action thread; false when it cannot start.
  bool start();
  // Queues the quit action, waits up to 3 x 500 ms for the thread to leave,
  // joins it and drops every record.
  void shutdown();

  uint32_t createTask(const std::string& address, const std::string& path);
  int queryTask(uint32_t id, P2SP_TASK_INFO* info);
  int queryCause(uint32_t id, P2SP_TASK_CAUSE* cause);
  int startTask(uint32_t id);
  int stopTask(uint32_t id);
  int deleteTask(uint32_t id);

  void onTaskInit(uint32_t id, uint32_t code, uint64_t size, uint64_t doneSize) override;
  void onTaskOver(uint32_t id, uint32_t code) override;
  void onTaskProgress(uint32_t id, uint64_t downloaded, uint32_t connections) override;
  void onManagerExit() override;
  void onTaskCause(uint32_t id, const TaskCause& cause) override;

  CDlManager* manager() { return manager_.get(); }

 private:
  CTaskInfo* find(uint32_t id);

  std::recursive_mutex lock_;
  std::condition_variable_any exited_;
  bool managerRunning_ = false;
  CSingleLink<CTaskInfo> records_;
  std::unique_ptr<CDlManager> manager_;
};

// The next task id (100 first in a process).
uint32_t NextTaskId();

}  // namespace engine
