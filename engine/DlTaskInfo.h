// The engine-side download task: parses the address, probes the length,
// keeps the download in "<target>.p2p" with the block index after the data,
// hands runs of 256 KiB blocks to its connections, writes finished blocks and
// at the end cuts the index off and renames the file to the target. Every
// operation but construction runs on the action thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/DlInfo.h"
#include "engine/BlockFile.h"
#include "engine/DownloadAddress.h"
#include "engine/FileIndex.h"
#include "engine/HttpDlInfo.h"
#include "engine/P2SP.h"
#include "engine/SingleLink.h"

namespace engine {

// What a task needs from its manager.
struct TaskContext {
  BlockQueue* finished = nullptr;
  CSignal* wake = nullptr;
  CTaskManagerCallback* callback = nullptr;
};

class CDlTaskInfo {
 public:
  static constexpr int kNew = 0;
  static constexpr int kDownloading = 2;
  static constexpr int kEnded = 3;
  static constexpr uint32_t kMaxWriteFailures = 5;
  static constexpr uint32_t kMaxRestarts = 3;

  CDlTaskInfo(uint32_t id, const std::string& address, const std::string& target, TaskContext context,
              const P2SP_ENGINE_TUNING& tuning);
  virtual ~CDlTaskInfo();
  CDlTaskInfo(const CDlTaskInfo&) = delete;
  CDlTaskInfo& operator=(const CDlTaskInfo&) = delete;

  uint32_t id() const { return id_; }
  int state() const { return state_; }
  // Every block is done and the task has yet to finish.
  bool complete() const {
    return state_ == kDownloading && fileSize_ != 0 && doneBlocks_ == index_.blockCount();
  }
  const DownloadAddress& address() const { return address_; }

  void startTask();
  void stopTask();
  // 0, or -1 when the task has ended and is to be deleted.
  int onTimer(uint32_t now);
  // Gives every idle connection its next run at once.
  void dispatch(uint32_t now);
  void onFileLength(BlockPtr block);
  void onBlockOver(BlockPtr block);
  void setTaskRate(uint32_t share, bool force);

  const FileIndexInfo& index() const { return index_; }

 private:
  void reportStart(uint32_t code);
  // Keeps the last HTTP status and failure and tells the registry of a change.
  void noteCause(const TaskCause& cause);
  void noteLocalFailure(const std::string& text);
  int createConnection();
  // Connections made at start for a task of several connections: they open
  // their server connections while the length probe is under way and join
  // the task when the length is known.
  void prepareSpareConnections();
  std::unique_ptr<CDlInfo> newConnection(bool connectEarly);
  // A run of at most `blocks` consecutive free blocks (or the probe) for a
  // connection.
  std::vector<BlockPtr> takeRun(int type, uint32_t now, uint32_t blocks);
  // How many blocks idle connection `c` should ask for: its part of the work
  // left, so that every connection ends at about the same time.
  uint32_t planRun(const CDlInfo* c);
  bool stealFor(CDlInfo* thief);
  BlockPtr makeBlock(uint32_t id, int type, uint32_t now);
  void setBlockState(uint32_t id, FileIndexInfo::State state);
  void recount();

  // Gives the probe's connection the run from block 1 its answer carries on with.
  void adoptProbeStream(const _dl_block_info& probe);
  void failSetup(uint32_t code);
  void initDownload();
  int initFileManager(uint64_t size);
  int createNewFile(uint64_t size);
  // Takes the temporary file before the first byte is fetched; false (and
  // the task ended with its code) when it cannot be had.
  bool claimFile();
  // A target left by a save cut short is completed instead of fetched again.
  bool finishInterruptedSave();
  // Handles the blocks this task's connections have already returned.
  void takeArrivedBlocks();
  void dropArrivedBlocks();
  void handleArrivedBlocks(bool write);
  // A failed try of block `id`: it waits a growing pause (or the origin's
  // Retry-After); too many tries end the task.
  void countFailure(uint32_t id, uint32_t retryAfterMs);
  // The origin's file changed under the download: everything starts anew.
  void restartChanged();
  // The origin ignores ranges: one connection streams the file from its start.
  void restartSingleStream();
  // The origin gives no length: the answer is written as it comes.
  void startUnknownLength();
  void onStreamPiece(BlockPtr block);
  WorkerTiming timing() const;
  void writeBlock(BlockPtr block);
  void markBlockFailed(uint32_t id);
  bool commit();
  void releaseFileManager();
  // Commits and closes the block file (an empty one made by this task goes).
  void closeFile();
  void finishTask();
  int saveFile();
  void onTaskDlOver(const _dl_block_info& block);
  void setTaskError(uint32_t code);
  void setDownloadLimite();
  uint32_t wantedConnections() const;
  void deleteConnections();

  const uint32_t id_;
  std::string addressText_;
  std::string target_;
  TaskContext context_;
  P2SP_ENGINE_TUNING tuning_;
  DownloadAddress address_;
  CBlockFile file_;
  bool fileSetUp_ = false;  // the index was written (the file is this task's)
  uint64_t fileSize_ = 0;
  FileIndexInfo index_;
  int state_ = kNew;
  uint32_t limit_ = 0;
  uint32_t errorCode_ = 0;
  uint64_t doneAtStart_ = 0;
  uint64_t completed_ = 0;
  uint64_t p2pBytes_ = 0;
  uint32_t timeoutBlocks_ = 0;
  uint32_t startTick_ = 0;
  uint32_t lastCommit_ = 0;
  uint32_t writeFailures_ = 0;
  TaskCause cause_;
  std::string validator_;     // the origin's validator of the file being downloaded
  bool restartFresh_ = false;  // the file changed: the next set-up starts anew
  bool singleStream_ = false;  // the origin ignores ranges
  bool unknownLength_ = false;  // the origin gives no length
  bool stopping_ = false;      // stopTask runs: nothing starts anew
  uint32_t restarts_ = 0;
  std::vector<uint8_t> tries_;     // failed tries per block
  std::vector<uint32_t> retryAt_;  // tick before which a failed block is not asked again
  bool resuming_ = false;      // a temporary file was there at the start
  bool dataDirty_ = false;
  uint64_t unsyncedBytes_ = 0;  // written since the last write-back start
  bool indexDirty_ = false;
  uint32_t openBlocks_ = 0;    // free or failed data blocks
  uint32_t doneBlocks_ = 0;
  uint32_t firstOpen_ = 1;     // no free or failed block below this id
  std::vector<uint32_t> uncommitted_;  // written, not yet synced
  CSingleLink<CDlInfo> connections_;
  std::vector<std::unique_ptr<CDlInfo>> spares_;
};

}  // namespace engine
