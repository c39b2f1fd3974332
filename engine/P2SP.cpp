#include "engine/P2SP.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "engine/EngineSettings.h"
#include "engine/HttpSession.h"
#include "engine/TaskManager.h"
#include "engine/WriteLog.h"
#include "platform/BoundedRun.h"
#include "platform/MachinePaths.h"
#include "platform/Tick.h"

using engine::CTaskManager;

namespace {

std::mutex g_engineLock;
std::shared_ptr<CTaskManager> g_manager;
std::atomic<uint32_t> g_peerId{0};

std::shared_ptr<CTaskManager> Manager() {
  std::lock_guard<std::mutex> guard(g_engineLock);
  return g_manager;
}

constexpr const char* kLogName = "Vezodarora";
// How long the program's exit waits for the engine's threads.
constexpr unsigned kShutdownLimitMs = 5000;

}  // namespace

int P2SP_SetOption(int option, const void* value, int length) {
  if (option == P2SP_OPT_PEERID && value && length == 4) {
    uint32_t id = 0;
    std::memcpy(&id, value, 4);
    g_peerId.store(id);
  } else if (option == P2SP_OPT_LOGPATH && value && length > 0) {
    std::string folder(static_cast<const char*>(value), static_cast<size_t>(length));
    folder = folder.c_str();  // up to a terminator inside the given bytes
    platform::AppendBackslash(folder);
    engine::CreateEngineLog(folder + kLogName);
  }
  return 0;
}

int P2SP_SetConfigInfo(const P2SP_CONFIG_INFO* info) {
  if (!info) return 1;
  ELOG("SetConfigInfo %d %d, %d", static_cast<int>(info->useP2P), static_cast<int>(info->downloadLimit),
       static_cast<int>(info->uploadLimit));
  engine::SetConfig(*info);
  return 1;
}

int P2SP_SetEngineTuning(const P2SP_ENGINE_TUNING* tuning) {
  engine::SetTuning(tuning ? *tuning : P2SP_ENGINE_TUNING{});
  return 0;
}

P2SP_ENGINE_TUNING P2SP_GetEngineTuning() { return engine::CurrentTuning(); }

int P2SP_Init(uint32_t /*reserved*/) {
  engine::EnsureCurlReady();
  if (!engine::EngineLog()) {
    std::string prefix = platform::ExecutableDir() + "log/" + kLogName;
    engine::CreateEngineLog(prefix);
  }
  std::lock_guard<std::mutex> guard(g_engineLock);
  if (g_manager) return 0;
  auto manager = std::make_shared<CTaskManager>();
  if (!manager->start()) return 1;
  engine::FetchedBytes().store(0);
  g_manager = std::move(manager);
  return 0;
}

int P2SP_Uninit() {
  std::shared_ptr<CTaskManager> manager;
  {
    std::lock_guard<std::mutex> guard(g_engineLock);
    manager = std::move(g_manager);
  }
  if (!manager) {
    engine::DeleteEngineLog();
    return 0;
  }
  // Workers end within a second or two (every wait they make watches their
  // run flag); one caught in a system call that does not come back must not
  // keep the program from exiting. It keeps the manager alive on its own.
  bool ended = platform::RunWithin([manager = std::move(manager)]() mutable {
    manager->shutdown();
    manager.reset();
  }, std::chrono::milliseconds(kShutdownLimitMs));
  if (!ended) {
    // The engine log stays open for the threads left behind.
    ELOG("P2SP_Uninit: the engine did not stop within %u ms; threads left behind.", kShutdownLimitMs);
    return 0;
  }
  engine::DeleteEngineLog();
  return 0;
}

uint32_t P2SP_CreateTask(uint32_t /*reserved*/, const char* address, const char* localPath) {
  auto manager = Manager();
  if (!manager || !address || !localPath) return 0;
  return manager->createTask(address, localPath);
}

int P2SP_QueryTaskInfo(uint32_t taskId, P2SP_TASK_INFO* info) {
  auto manager = Manager();
  return manager ? manager->queryTask(taskId, info) : 0;
}

int P2SP_QueryTaskCause(uint32_t taskId, P2SP_TASK_CAUSE* cause) {
  auto manager = Manager();
  return manager ? manager->queryCause(taskId, cause) : 0;
}

int P2SP_StartTask(uint32_t taskId) {
  auto manager = Manager();
  return manager ? manager->startTask(taskId) : 0;
}

int P2SP_StopTask(uint32_t taskId) {
  auto manager = Manager();
  return manager ? manager->stopTask(taskId) : 0;
}

int P2SP_DeleteTask(uint32_t taskId) {
  auto manager = Manager();
  return manager ? manager->deleteTask(taskId) : 0;
}

uint64_t P2SP_FetchedBytes() { return engine::FetchedBytes().load(); }
