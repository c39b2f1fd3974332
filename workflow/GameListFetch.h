// Fetching the game list through the download engine, without any UI
// toolkit: Start() creates and starts the engine task, the front end's timer
// calls Poll() every kPollIntervalMs until the outcome is final, and the
// owner of the download status takes the outcome (loaded: the record is ready
// for the start-up status; failed: the list error status).
#pragma once

#include <cstdint>
#include <string>

#include "gamelist/GameListReader.h"

class CP2SPFacade;
class CStatReporter;

// Applies what one reading gave: the record replaces `record`; the use-P2P
// flag (when the list gave one) goes to the facade, which hands it to the
// engine with its limits; a statistics address and a positive port go to the
// reporter. What the list did not give stays as it is.
void ApplyGameList(const GameList& list, GameInfo& record, CP2SPFacade& facade,
                   CStatReporter& reporter);

enum class GameListFetchState {
  kIdle,     // not started
  kRunning,  // the engine task has not ended yet
  kLoaded,   // downloaded and read: the game record is ready
  kFailed,   // download failed or the document could not be read
};

class CGameListFetch {
 public:
  static constexpr int kPollIntervalMs = 100;
  static constexpr const char* kDefaultPath = "/Qz/gameplus/Varnel.xml";

  struct Options {
    std::string dataFolder;   // the program's data folder: the list is downloaded here
    std::string urlOverride;  // the XmlUrl of the command line; empty: the default address
    bool testMode = false;    // read the test list next to the executable
    std::string executableDir;  // empty: the running executable's folder
    int gameId = 0;           // the edition game id
  };

  // Reads into the process-wide game record, facade and reporter.
  CGameListFetch();
  CGameListFetch(GameInfo& info, CP2SPFacade& facade, CStatReporter& reporter);
  CGameListFetch(const CGameListFetch&) = delete;
  CGameListFetch& operator=(const CGameListFetch&) = delete;

  // Creates and starts the engine task; logs "Start download xml file.
  // nTaskId[%d]". False when no task could be created (the next Poll then
  // reports the failure).
  bool Start(const Options& options);
  // The process-wide form: the program's data folder and edition game id.
  bool Start(const std::string& urlOverride, bool testMode);

  // One poll: kRunning until the task has ended, then the final outcome
  // (returned again by later calls).
  GameListFetchState Poll();

  GameListFetchState State() const { return state_; }
  bool GameListReady() const { return ready_; }
  // End code of the engine task once it has ended (1 success, 2 failure).
  int FinishStatus() const { return finishStatus_; }
  uint32_t TaskId() const { return taskId_; }
  const std::string& Url() const { return url_; }
  const std::string& Target() const { return target_; }
  const std::string& LocalPath() const { return localPath_; }

  // The built-in address: the game-list host of the build + kDefaultPath.
  static std::string DefaultUrl();

 private:
  GameListFetchState Fail();

  GameInfo& info_;
  CP2SPFacade& facade_;
  CStatReporter& reporter_;
  GameListFetchState state_ = GameListFetchState::kIdle;
  bool ready_ = false;
  int finishStatus_ = 0;
  int gameId_ = 0;
  uint32_t taskId_ = 0;
  std::string url_;
  std::string target_;
  std::string localPath_;
};
