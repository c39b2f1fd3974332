/*
 * Downloads the game list as an engine task and turns the ended task into a loaded record or a
 * failure cause. Start resets the outcome and starts the task. Poll then queries the task until it
 * ends, deletes it, and reads the list into the shared record, facade and reporter through
 * ApplyGameList. Once the state is kLoaded or kFailed, Poll returns it without touching the
 * engine.
 */
#include "workflow/GameListFetch.h"

#include "BuildSettings.h"
#include <utility>

#include "engine/P2SP.h"
#include "engine/facade/P2SPFacade.h"
#include "engine/facade/TaskFault.h"
#include "log/LogManager.h"
#include "platform/Language.h"
#include "platform/MachinePaths.h"
#include "platform/Text.h"
#include "stats/StatReporter.h"

void ApplyGameList(const GameList& list, GameInfo& record, CP2SPFacade& facade,
                   CStatReporter& reporter) {
  record = list.game;
  const GameListSettings& settings = list.settings;
  if (settings.useP2P) facade.SetUseP2P(*settings.useP2P);
  if (!settings.statisticsAddress.empty()) reporter.SetServerAddress(settings.statisticsAddress);
  if (settings.statisticsPort > 0) reporter.SetServerPort(settings.statisticsPort);
}

CGameListFetch::CGameListFetch(GameInfo& info, CP2SPFacade& facade, CStatReporter& reporter)
    : info_(info), facade_(facade), reporter_(reporter) {}

std::string CGameListFetch::DefaultUrl() {
  std::string host = build_settings::kGameListHost;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + kDefaultPath;
}

bool CGameListFetch::Start(const Options& options) {
  std::string folder = options.dataFolder;
  platform::AppendBackslash(folder);
  platform::CreateDirectories(folder);

  target_ = folder + "GameList.xml";
  // In test mode the download still goes to target_, but the list is read from GameListTest.xml
  // beside the executable.
  if (options.testMode) {
    std::string exeDir =
        options.executableDir.empty() ? platform::ExecutableDir() : options.executableDir;
    platform::AppendBackslash(exeDir);
    localPath_ = exeDir + "GameListTest.xml";
  } else {
    localPath_ = target_;
  }
  url_ = options.urlOverride.empty() ? DefaultUrl() : options.urlOverride;
  gameId_ = options.gameId;
  ready_ = false;
  finishStatus_ = 0;
  failureCause_.clear();

  taskId_ = P2SP_CreateTask(0, url_.c_str(), target_.c_str());
  if (taskId_ != 0) P2SP_StartTask(taskId_);
  // The state is kRunning even without a task, so the next Poll reports the failure.
  state_ = GameListFetchState::kRunning;
  AppLog("Start download xml file. nTaskId[%d]", static_cast<int>(taskId_));
  return taskId_ != 0;
}

GameListFetchState CGameListFetch::Fail(std::string cause) {
  failureCause_ = std::move(cause);
  ready_ = false;
  state_ = GameListFetchState::kFailed;
  return state_;
}

GameListFetchState CGameListFetch::Poll() {
  if (state_ != GameListFetchState::kRunning) return state_;
  if (taskId_ == 0) {
    // No task could be created: nothing will ever end, so fail now.
    AppLog("Download xml file [FAILED], nFinishStatus[%d]", 0);
    return Fail(platform::Tr("下载引擎没有运行"));
  }

  P2SP_TASK_INFO info{};
  info.capacity = sizeof info;
  // A failed query is treated like a running task, and polling goes on.
  if (P2SP_QueryTaskInfo(taskId_, &info) != 1 || info.endCode == P2SP_END_RUNNING) {
    return state_;
  }
  finishStatus_ = info.endCode;
  P2SP_TASK_CAUSE cause{};
  // The cause is read before the task is deleted.
  P2SP_QueryTaskCause(taskId_, &cause);
  // The list task is done with; its record would otherwise stay registered
  // for the address.
  P2SP_DeleteTask(taskId_);

  if (info.endCode == P2SP_END_SUCCESS) {
    const std::optional<GameList> list = LoadGameList(localPath_, gameId_);
    AppLog("Download xml file succeed.");
    if (!list) return Fail(platform::Tr("游戏列表不是可读的 XML 文档"));
    ApplyGameList(*list, info_, facade_, reporter_);
    // The record and settings are already replaced here, so on a missing game they stay replaced
    // while ready_ stays false.
    if (info_.GameID != gameId_) {
      AppLog("Game list holds no game[%d].", gameId_);
      return Fail(platform::Format(platform::Tr("游戏列表中没有游戏 %d"), gameId_));
    }
    ready_ = true;
    state_ = GameListFetchState::kLoaded;
    return state_;
  }
  AppLog("Download xml file [FAILED], nFinishStatus[%d]", static_cast<int>(info.endCode));
  // Every other end code becomes a cause built from the task's error code and the engine's cause.
  return Fail(TaskFaultCause(TaskFaultOf(info.errorCode, cause)));
}
