/*
 * Drives the engine's P2SP_* interface for the program's single game download and mirrors its
 * state into the download database. Configuration calls push the limits and P2P flag through
 * PassConfig. StartGameDownload checks the game, writes its row, then creates and starts the task.
 * PollGameDownload reads the task and, once it has ended, stores the final progress and used time
 * and deletes it. StopGameDownload stores and deletes a stopped task the same way.
 */
#include "engine/facade/P2SPFacade.h"

#include <cstring>
#include <ctime>

#include "gamelist/GameInfo.h"
#include "log/LogManager.h"
#include "platform/MachinePaths.h"
#include "platform/Text.h"
#include "platform/Tick.h"
#include "store/DownloadDb.h"

namespace {

// A plain file name: no folder part, not "." or "..".
bool IsPlainFileName(const std::string& name) {
  // A '\0' inside the std::string would cut the name short once passed on as a C string, so it is
  // refused.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

CP2SPFacade::CP2SPFacade(CDownloadDb& db, GameInfo& game) : db_(db), game_(game) {}

CP2SPFacade::~CP2SPFacade() { P2SP_Uninit(); }

void CP2SPFacade::SetLogFolder(const std::string& folder) {
  std::string base = folder;
  platform::AppendBackslash(base);
  logFolder_ = base + "log/";
  platform::CreateDirectories(logFolder_);
}

void CP2SPFacade::PassConfig() const {
  P2SP_CONFIG_INFO config{};
  config.useP2P = useP2P_ ? 1u : 0u;
  // KiB to bytes: 512 becomes 524288; 0 stays unlimited.
  config.downloadLimit = static_cast<uint32_t>(downLimit_) * 1024u;
  config.uploadLimit = static_cast<uint32_t>(uploadLimit_) * 1024u;
  P2SP_SetConfigInfo(&config);
}

bool CP2SPFacade::InitEngine() {
  // A stored limit counts only when its use flag is 1; otherwise it is 0, unlimited.
  downLimit_ = db_.GetUseDownLimit() == 1 ? db_.GetDownLimit() : 0;
  uploadLimit_ = db_.GetUseUploadLimit() == 1 ? db_.GetUploadLimit() : 0;
  PassConfig();
  if (!logFolder_.empty()) {
    P2SP_SetOption(P2SP_OPT_LOGPATH, logFolder_.c_str(), static_cast<int>(logFolder_.size()));
  }
  return P2SP_Init(0) == 0;
}

bool CP2SPFacade::SetSpeedLimit(int downKiB, int upKiB) {
  downLimit_ = downKiB;
  uploadLimit_ = upKiB;
  AppLog("Set config info. down[%d], upload[%d]", downKiB * 1024, upKiB * 1024);
  PassConfig();
  return true;
}

void CP2SPFacade::SetUseP2P(bool useP2P) {
  useP2P_ = useP2P;
  PassConfig();
}

std::string CP2SPFacade::MakeTempFileName(const std::string& name) { return name + ".p2p"; }

std::string CP2SPFacade::NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  return platform::Format("%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                          now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
}

bool CP2SPFacade::StartGameDownload(const std::string& folder, int gameId, bool resume) {
  P2SP_TASK_INFO current{};
  current.capacity = sizeof current;
  // A task still active and not finished blocks a second start; a finished or stopped task, or a
  // failed query, lets it through.
  if (taskId_ != 0 && P2SP_QueryTaskInfo(taskId_, &current) == 1 &&
      current.stateCode == P2SP_STATE_ACTIVE && current.endCode != P2SP_END_SUCCESS) {
    AppLog("Game[%d] is downloading now!", gameId);
    return false;
  }

  const GameInfo game = game_;
  if (game.GameID != gameId) return false;
  // The list names the package; it must not lead out of the chosen folder.
  if (!IsPlainFileName(game.GameFileName)) {
    AppLog("Game file name[%s] invalid!", game.GameFileName.c_str());
    return false;
  }

  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string target = (base == "/" ? base : base + "/") + game.GameFileName;

  // The game row and its resets land together or not at all.
  db_.WriteTogether([&] {
    db_.UpdateGameInfo(game);
    db_.UpdateDownFileName(gameId, MakeTempFileName(target));
    if (!resume) {
      db_.UpdateDownUsedSecond(gameId, 0);
      db_.UpdateDownUsedTime(gameId, 0);
      db_.UpdateDownStartDate(gameId, NowText());
      db_.UpdateDownloadingInfo(gameId, 0, 0);
      db_.UpdateDownEndDate(gameId, "");
    }
  });

  gameId_ = gameId;
  taskId_ = P2SP_CreateTask(0, game.DownUrl.c_str(), target.c_str());
  if (taskId_ == 0) {
    AppLog("Create P2SP Task [FAILED], nTaskId[%d]", 0);
    return false;
  }
  if (P2SP_StartTask(taskId_) == 1) {
    startTick_ = platform::TickCount();
    started_ = true;
    return true;
  }
  // A task that was created but would not start is deleted again.
  P2SP_DeleteTask(taskId_);
  AppLog("Start P2SP Task [FAILED], nTaskId[%d]", static_cast<int>(taskId_));
  return false;
}

int CP2SPFacade::ProgressPercent(uint64_t downloaded, uint64_t fileSize) {
  if (fileSize == 0) return 0;
  // 999 of 1000 bytes gives 99.9, cut to 99.
  return static_cast<int>(static_cast<double>(downloaded) * 100.0 / static_cast<double>(fileSize));
}

void CP2SPFacade::StoreProgress(const P2SP_TASK_INFO& info) {
  db_.UpdateDownloadingInfo(gameId_, ProgressPercent(info.downloaded, info.fileSize),
                            static_cast<int64_t>(info.downloaded));
}

void CP2SPFacade::StoreCompletion(const P2SP_TASK_INFO& info) {
  db_.UpdateDownloadingInfo(gameId_, 100, static_cast<int64_t>(info.downloaded));
  db_.UpdateDownEndDate(gameId_, NowText());
}

void CP2SPFacade::StoreUsedTime() {
  db_.UpdateDownUsedTime(gameId_, db_.GetDownUsedTime(gameId_) + 1);
  // Integer division drops the remainder: 2999 ms add 2 seconds, and a run under one second adds
  // none.
  const uint32_t seconds = (platform::TickCount() - startTick_) / 1000u;
  if (seconds >= 1) {
    db_.UpdateDownUsedSecond(gameId_, db_.GetDownUsedSecond(gameId_) + static_cast<int>(seconds));
  }
}

bool CP2SPFacade::PollGameDownload(P2SP_TASK_INFO& info) {
  std::memset(&info, 0, sizeof info);
  info.capacity = sizeof info;
  if (P2SP_QueryTaskInfo(taskId_, &info) != 1) return false;
  // A created or stopped task is reported, but nothing is stored.
  if (info.stateCode != P2SP_STATE_ACTIVE) return true;

  // A running task stores only progress; an ended one stores completion or its last progress, adds
  // the used time and is deleted.
  switch (info.endCode) {
    case P2SP_END_RUNNING:
      StoreProgress(info);
      return true;
    case P2SP_END_SUCCESS:
      StoreCompletion(info);
      break;
    default:
      StoreProgress(info);
      break;
  }
  StoreUsedTime();
  P2SP_DeleteTask(taskId_);
  return true;
}

bool CP2SPFacade::StopGameDownload() {
  if (taskId_ == 0) return false;
  P2SP_TASK_INFO info{};
  // The poll stores only for an active task, so the stopped task's progress and time are stored
  // here; the task is deleted whether or not the stop succeeded.
  if (P2SP_StopTask(taskId_) == 1 && PollGameDownload(info)) {
    if (info.endCode == P2SP_END_SUCCESS) {
      StoreCompletion(info);
    } else {
      StoreProgress(info);
    }
    StoreUsedTime();
  }
  P2SP_DeleteTask(taskId_);
  return true;
}
