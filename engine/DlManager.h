// The action thread: owns the engine-side tasks, runs queued actions, takes
// finished blocks from the connections and every pass shares the download
// limit among the running tasks and lets them hand out blocks and report.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/DlTaskInfo.h"
#include "engine/FifoLink.h"
#include "engine/MyThread.h"
#include "engine/SingleLink.h"

namespace engine {

struct CActionInfo {
  static constexpr uint32_t kCreate = 0, kStart = 1, kStop = 2, kQuit = 3;
  uint32_t type = 0;
  uint32_t taskId = 0;
  std::unique_ptr<CDlTaskInfo> task;  // create: the new task (the action's until taken)
  uint32_t param = 0;
};

class CDlManager : public CMyThread {
 public:
  // Finished blocks handled per pass of the action thread at most.
  static constexpr uint32_t kBlocksPerPass = 16;

  explicit CDlManager(CTaskManagerCallback* owner);
  ~CDlManager();

  void run() override;

  // Constructs the task (on the caller's thread) and queues its creation; -1
  // when the task cannot be constructed.
  int queueCreate(uint32_t id, const std::string& address, const std::string& target);
  void queueStart(uint32_t id);
  void queueStop(uint32_t id);
  void queueQuit();

 protected:
  void onStopRequested() override { wake_.notify(); }

 private:
  void queue(uint32_t type, uint32_t id, std::unique_ptr<CDlTaskInfo> task, uint32_t param);
  void procCreateAction(CActionInfo& action);
  void procStartAction(CActionInfo& action);
  void procStopAction(CActionInfo& action);
  void procQuitAction();
  void procTimer(uint32_t now);
  // Shares the download limit among the running tasks.
  void shareLimit();
  CDlTaskInfo* findTask(uint32_t id);

  CTaskManagerCallback* owner_;
  CSignal wake_;
  CSingleLink<CDlTaskInfo> tasks_;
  CFifoLinkEx<CActionInfo> actions_{&wake_};
  BlockQueue blocks_{&wake_};
  // The task list needs no lock: the action thread alone touches it (the
  // destructor only after that thread has ended).
};

}  // namespace engine
