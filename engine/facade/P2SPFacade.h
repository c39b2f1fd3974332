// The application's side of the download engine: the engine's start-up
// settings (log folder, speed limits, use-P2P flag) and the program's one game
// download, whose progress it keeps in the download database.
#pragma once

#include <cstdint>
#include <string>

#include "engine/P2SP.h"
#include "engine/facade/GameDownload.h"

class CDownloadDb;
struct GameInfo;

class CP2SPFacade : public IGameDownload {
 public:
  // The process-wide database and game record.
  CP2SPFacade();
  // A facade on the given database and game record (tests).
  CP2SPFacade(CDownloadDb& db, GameInfo& game);
  // Shuts the engine down.
  ~CP2SPFacade() override;
  CP2SPFacade(const CP2SPFacade&) = delete;
  CP2SPFacade& operator=(const CP2SPFacade&) = delete;

  // Engine log folder = folder + "log/"; created with its parents.
  void SetLogFolder(const std::string& folder);
  // Takes the stored limits, configures and starts the engine; true when it
  // runs.
  bool InitEngine();
  // Limits in KiB/s (0 = unlimited); the engine gets bytes per second. True.
  bool SetSpeedLimit(int downKiB, int upKiB);
  // Stores the game list's use-P2P flag and hands the engine the flag and the
  // current limits.
  void SetUseP2P(bool useP2P);

  // Stores the game in the database and creates and starts its engine task
  // into `folder`. A fresh download (resume false) clears the stored
  // progress, counts and end date and stamps the start date. True when the
  // engine task was started.
  bool StartGameDownload(const std::string& folder, int gameId, bool resume) override;
  // Fills `info` for the game's task and keeps the database up to date; a
  // task that has ended is deleted. False when the engine has no such task.
  bool PollGameDownload(P2SP_TASK_INFO& info) override;
  // Stops the game's task, stores its progress and deletes it. False when no
  // task was ever started.
  bool StopGameDownload() override;
  // Why the game's task does not get on or why it failed: its last HTTP
  // status and failure as of the last poll (kept after the task is deleted;
  // cleared by the next start).
  const P2SP_TASK_CAUSE& GameDownloadCause() const override { return cause_; }
  // The same in words, e.g. "HTTP 404: HTTP status 404"; empty when nothing
  // went wrong.
  std::string GameDownloadCauseText() const;

  // The engine's temporary file for a target: name + ".p2p".
  static std::string MakeTempFileName(const std::string& name);
  // downloaded x 100 / fileSize in floating point, cut toward zero; 0 for an
  // unknown size.
  static int ProgressPercent(uint64_t downloaded, uint64_t fileSize);
  // Local time as "%04d-%02d-%02d %02d:%02d:%02d".
  static std::string NowText();

  bool Started() const { return started_; }
  bool UseP2P() const { return useP2P_; }
  int DownLimit() const { return downLimit_; }
  int UploadLimit() const { return uploadLimit_; }
  int GameId() const { return gameId_; }
  uint32_t TaskId() const { return taskId_; }
  const std::string& LogFolder() const { return logFolder_; }

 private:
  void PassConfig() const;
  // Progress (cut toward zero) and length of a running or failed task.
  void StoreProgress(const P2SP_TASK_INFO& info);
  // Progress 100, the final length (the file's, however few bytes the
  // task counted) and end date of a completed task.
  void StoreCompletion(const P2SP_TASK_INFO& info);
  // Used count + 1 and the seconds since the start, rounded up.
  void StoreUsedTime();

  CDownloadDb& db_;
  GameInfo& game_;
  int gameId_ = 0;
  uint32_t taskId_ = 0;
  uint32_t startTick_ = 0;
  std::string target_;  // the package file of the game download
  int downLimit_ = 0;
  int uploadLimit_ = 0;
  bool useP2P_ = false;
  bool started_ = false;
  std::string logFolder_;
  P2SP_TASK_CAUSE cause_{};
};

// The process-wide facade (created on first use, destroyed at exit).
CP2SPFacade& GetP2SPFacade();
