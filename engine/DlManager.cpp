#include "engine/DlManager.h"

#include "engine/EngineSettings.h"
#include "engine/WriteLog.h"
#include "platform/Tick.h"

namespace engine {

CDlManager::CDlManager(CTaskManagerCallback* owner) : owner_(owner) {}

CDlManager::~CDlManager() {
  stop(300);
  tasks_.clear();
}

void CDlManager::queue(uint32_t type, uint32_t id, std::unique_ptr<CDlTaskInfo> task, uint32_t param) {
  auto action = std::make_unique<CActionInfo>();
  action->type = type;
  action->taskId = id;
  action->task = std::move(task);
  action->param = param;
  actions_.push(std::move(action));
}

int CDlManager::queueCreate(uint32_t id, const std::string& address, const std::string& target) {
  TaskContext context{&blocks_, &wake_, owner_};
  auto task = std::make_unique<CDlTaskInfo>(id, address, target, context, CurrentTuning());
  queue(CActionInfo::kCreate, id, std::move(task), 0);
  return 0;
}

void CDlManager::queueStart(uint32_t id) { queue(CActionInfo::kStart, id, {}, 0); }
void CDlManager::queueStop(uint32_t id) { queue(CActionInfo::kStop, id, {}, 0); }
void CDlManager::queueQuit() { queue(CActionInfo::kQuit, 0, {}, 1500); }

CDlTaskInfo* CDlManager::findTask(uint32_t id) {
  for (CDlTaskInfo* task : tasks_)
    if (task->id() == id) return task;
  return nullptr;
}

void CDlManager::run() {
  uint32_t last = platform::TickCount();
  const uint32_t pass = std::max<uint32_t>(1, CurrentTuning().timerPassMs);
  while (running()) {
    bool busy = false;
    bool finishing = false;
    if (std::unique_ptr<CActionInfo> action = actions_.pop()) {
      switch (action->type) {
        case CActionInfo::kCreate: procCreateAction(*action); break;
        case CActionInfo::kStart: procStartAction(*action); break;
        case CActionInfo::kStop: procStopAction(*action); break;
        case CActionInfo::kQuit: procQuitAction(); return;
        default: break;
      }
      busy = true;
    }
    uint32_t now = platform::TickCount();
    {
        // A bounded number per pass: on a link faster than the disk the queue
      // refills as fast as it is emptied, and the other duties of the pass
      // (actions, limits, progress, index commits) must still run.
      for (uint32_t handled = 0; handled < kBlocksPerPass; ++handled) {
        BlockPtr block = blocks_.pop();
        if (!block) break;
        CDlTaskInfo* task = findTask(block->taskId);
        if (task) {
          if (block->blockId == 0) task->onFileLength(std::move(block));
          else task->onBlockOver(std::move(block));
        }
        busy = true;
      }
      // Idle connections get their next run at once, not at the next pass;
      // a task whose last block is written finishes at once as well.
      for (CDlTaskInfo* task : tasks_) {
        task->dispatch(now);
        if (task->complete()) finishing = true;
      }
    }
    now = platform::TickCount();
    if (now - last >= pass || finishing) {
      procTimer(now);
      last = now;
      busy = true;
    }
    if (!busy) {
      uint32_t elapsed = platform::TickCount() - last;
      wake_.waitFor(elapsed < pass ? pass - elapsed : 1);
    }
  }
}

void CDlManager::procCreateAction(CActionInfo& action) {
  if (!action.task) return;
  if (tasks_.pushFront(action.task.get()) == 0) action.task.release();
  ELOG("procCreateAction TaskId[%d]", static_cast<int>(action.taskId));
}

void CDlManager::procStartAction(CActionInfo& action) {
  CDlTaskInfo* task = findTask(action.taskId);
  if (!task) return;
  task->startTask();
  ELOG("procStartAction TaskId[%d]", static_cast<int>(action.taskId));
  // A task starts under the limit in force, not only from the next pass on.
  shareLimit();
}

void CDlManager::procStopAction(CActionInfo& action) {
  auto it = tasks_.begin();
  while (it != tasks_.end() && (*it)->id() != action.taskId) ++it;
  if (it == tasks_.end()) return;
  (*it)->stopTask();
  tasks_.erase(it);
  ELOG("procStopAction TaskId[%d]", static_cast<int>(action.taskId));
}

void CDlManager::procQuitAction() {
  {
    tasks_.clear();
    while (actions_.pop()) {
    }
  }
  clearRunFlag();
  owner_->onManagerExit();
}

void CDlManager::shareLimit() {
  uint32_t running = 0;
  for (CDlTaskInfo* task : tasks_)
    if (task->state() == CDlTaskInfo::kDownloading) ++running;
  if (running > 0) {
    uint32_t share = CurrentConfig().downloadLimit / running;
    for (CDlTaskInfo* task : tasks_)
      if (task->state() == CDlTaskInfo::kDownloading) task->setTaskRate(share, false);
  }
}

void CDlManager::procTimer(uint32_t now) {
  shareLimit();
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if ((*it)->onTimer(now) != 0) it = tasks_.erase(it);
    else ++it;
  }
}

}  // namespace engine
