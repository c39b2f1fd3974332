/*
 * Runs the action thread's loop. Each pass takes at most one queued action, hands every finished
 * block to its task and lets each task dispatch. Once a pass interval has passed, or at once when
 * a task is complete, it runs the timer, which shares the download limit and removes tasks that
 * report an end. The task list is walked under listLock_. When nothing happened, the thread waits
 * on wake_, the signal both queues are built with.
 */
#include "engine/DlManager.h"

#include "engine/EngineSettings.h"
#include "engine/WriteLog.h"
#include "platform/Tick.h"

namespace engine {

CDlManager::CDlManager(CTaskManagerCallback* owner) : owner_(owner) {}

CDlManager::~CDlManager() {
  // The thread is stopped before the task list is cleared.
  stop(300);
  std::lock_guard<std::recursive_mutex> guard(listLock_);
  tasks_.clear();
}

void CDlManager::queue(uint32_t type, uint32_t id, CDlTaskInfo* task, uint32_t param) {
  auto* action = new CActionInfo;
  action->type = type;
  action->taskId = id;
  action->task = task;
  action->param = param;
  actions_.push(action);
}

int CDlManager::queueCreate(uint32_t id, const std::string& address, const std::string& target) {
  TaskContext context{&blocks_, &wake_, owner_};
  // The task is built on the caller's thread with the manager's block queue, wake signal and
  // owner; the action thread only takes it over. This always returns 0.
  auto task = std::make_unique<CDlTaskInfo>(id, address, target, context, CurrentTuning());
  queue(CActionInfo::kCreate, id, task.release(), 0);
  return 0;
}

void CDlManager::queueStart(uint32_t id) { queue(CActionInfo::kStart, id, nullptr, 0); }
void CDlManager::queueStop(uint32_t id) { queue(CActionInfo::kStop, id, nullptr, 0); }
void CDlManager::queueQuit() { queue(CActionInfo::kQuit, 0, nullptr, 1500); }

CDlTaskInfo* CDlManager::findTask(uint32_t id) {
  for (CDlTaskInfo* task = tasks_.first(); task; task = tasks_.next())
    if (task->id() == id) return task;
  return nullptr;
}

void CDlManager::run() {
  uint32_t last = platform::TickCount();
  // The pass is at least 1 ms, so a zero setting does not run the timer on every loop.
  const uint32_t pass = std::max<uint32_t>(1, CurrentTuning().timerPassMs);
  while (running()) {
    bool busy = false;
    bool finishing = false;
    if (CActionInfo* raw = actions_.pop()) {
      std::unique_ptr<CActionInfo> action(raw);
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
      std::lock_guard<std::recursive_mutex> guard(listLock_);
      while (_dl_block_info* raw = blocks_.pop()) {
        BlockPtr block(raw);
        CDlTaskInfo* task = findTask(block->taskId);
        if (task) {
          // Block id 0 is the length probe's answer. A block of a task no longer listed is freed
          // unhandled when `block` goes out of scope.
          if (block->blockId == 0) task->onFileLength(std::move(block));
          else task->onBlockOver(std::move(block));
        }
        busy = true;
      }
      // Idle connections get their next run at once, not at the next pass;
      // a task whose last block is written finishes at once as well.
      for (CDlTaskInfo* task = tasks_.first(); task; task = tasks_.next()) {
        task->dispatch(now);
        if (task->complete()) finishing = true;
      }
    }
    now = platform::TickCount();
    // Ticks are unsigned, so now - last stays right across wrap-around.
    if (now - last >= pass || finishing) {
      procTimer(now);
      last = now;
      busy = true;
    }
    if (!busy) {
      uint32_t elapsed = platform::TickCount() - last;
      // Waits for the rest of the pass, at least 1 ms; for example, with a pass of 100 and 30
      // elapsed, it waits 70.
      wake_.waitFor(elapsed < pass ? pass - elapsed : 1);
    }
  }
}

void CDlManager::procCreateAction(CActionInfo& action) {
  std::lock_guard<std::recursive_mutex> guard(listLock_);
  if (!action.task) return;
  // When the push fails, the task stays with the action and is destroyed with it.
  if (tasks_.pushFront(action.task) == 0) action.task = nullptr;
  ELOG("procCreateAction TaskId[%d]", static_cast<int>(action.taskId));
}

void CDlManager::procStartAction(CActionInfo& action) {
  std::lock_guard<std::recursive_mutex> guard(listLock_);
  CDlTaskInfo* task = findTask(action.taskId);
  if (!task) return;
  task->startTask();
  ELOG("procStartAction TaskId[%d]", static_cast<int>(action.taskId));
  // A task starts under the limit in force, not only from the next pass on.
  shareLimit();
}

void CDlManager::procStopAction(CActionInfo& action) {
  std::lock_guard<std::recursive_mutex> guard(listLock_);
  CDlTaskInfo* task = findTask(action.taskId);
  if (!task) return;
  task->stopTask();
  // stopTask runs first, so the connections are asked to end and what has arrived is written
  // before the entry goes.
  tasks_.deleteCurrent();
  ELOG("procStopAction TaskId[%d]", static_cast<int>(action.taskId));
}

void CDlManager::procQuitAction() {
  {
    std::lock_guard<std::recursive_mutex> guard(listLock_);
    // Heads are removed until deleteHead no longer returns 0; queued actions are then freed
    // without being run.
    while (tasks_.deleteHead() == 0) {
    }
    while (CActionInfo* action = actions_.pop()) delete action;
  }
  clearRunFlag();
  owner_->onManagerExit();
}

void CDlManager::shareLimit() {
  std::lock_guard<std::recursive_mutex> guard(listLock_);
  uint32_t running = 0;
  for (CDlTaskInfo* task = tasks_.first(); task; task = tasks_.next())
    if (task->state() == CDlTaskInfo::kDownloading) ++running;
  if (running > 0) {
    // The share uses integer division, so a limit of 1000 over 3 running tasks gives 333 each. A
    // limit of 0 gives 0, which the task's setDownloadLimite takes as unlimited. Tasks that are
    // not downloading keep their earlier rate.
    uint32_t share = CurrentConfig().downloadLimit / running;
    for (CDlTaskInfo* task = tasks_.first(); task; task = tasks_.next())
      if (task->state() == CDlTaskInfo::kDownloading) task->setTaskRate(share, false);
  }
}

void CDlManager::procTimer(uint32_t now) {
  std::lock_guard<std::recursive_mutex> guard(listLock_);
  shareLimit();
  for (CDlTaskInfo* task = tasks_.first(); task;) {
    // A non-zero onTimer removes the task, and the walk then goes on from current() instead of
    // next().
    if (task->onTimer(now) != 0) {
      tasks_.deleteCurrent();
      task = tasks_.current();
    } else {
      task = tasks_.next();
    }
  }
}

}  // namespace engine
