#include "engine/DlTaskInfo.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "engine/HttpDlInfo.h"
#include "engine/StaticClient.h"
#include "engine/WriteLog.h"
#include "platform/MachinePaths.h"
#include "platform/Tick.h"

namespace engine {
namespace {

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

CDlTaskInfo::CDlTaskInfo(uint32_t id, const std::string& address, const std::string& target, TaskContext context,
                         const P2SP_ENGINE_TUNING& tuning)
    : id_(id), addressText_(address), target_(target), context_(context), tuning_(tuning), file_(target) {
  index_.reset(Now());
  address_ = ParseDownloadAddress(address, id);
  ELOG("TaskId[%d]新建一个下载 文件名[%s]", static_cast<int>(id), target.c_str());
  if (auto log = EngineLog()) log->writeLine((MaskPassword(address) + "\n").c_str(), __LINE__);
}

CDlTaskInfo::~CDlTaskInfo() {
  deleteConnections();
  releaseFileManager();
}

void CDlTaskInfo::deleteConnections() {
  // All workers are asked first, so their ends overlap; each is then joined.
  for (CDlInfo* c : connections_) c->askToStop();
  for (auto& spare : spares_) spare->askToStop();
  connections_.clear();
  spares_.clear();
}

uint32_t CDlTaskInfo::wantedConnections() const {
  if (!address_.connections) return 0;
  if (singleStream_) return 1;
  return tuning_.connectionCount ? tuning_.connectionCount : address_.connections;
}

void CDlTaskInfo::noteCause(const TaskCause& cause) {
  if (cause.httpStatus == 0 && cause.transportError == 0 && cause.text.empty()) return;
  TaskCause next = cause_;
  if (cause.httpStatus != 0) next.httpStatus = cause.httpStatus;
  if (cause.transportError != 0) next.transportError = cause.transportError;
  if (!cause.text.empty()) next.text = cause.text;
  if (next == cause_) return;
  cause_ = next;
  context_.callback->onTaskCause(id_, cause_);
}

void CDlTaskInfo::noteLocalFailure(const std::string& text) {
  TaskCause cause = cause_;
  cause.text = text;
  if (cause == cause_) return;
  cause_ = cause;
  context_.callback->onTaskCause(id_, cause_);
}

void CDlTaskInfo::reportStart(uint32_t code) {
  ELOG("TaskId[%d] Code[%d]", static_cast<int>(id_), static_cast<int>(code));
  if (code == 0) {
    state_ = kDownloading;
    return;
  }
  errorCode_ = code;
  context_.callback->onTaskInit(id_, code, 0, 0);
  state_ = kEnded;
}

void CDlTaskInfo::startTask() {
  startTick_ = platform::TickCount();
  lastCommit_ = startTick_;
  if (state_ != kNew) {
    ELOG("TaskId[%d]startTask 状态不对[%d]", static_cast<int>(id_), state_);
    reportStart(P2SP_RESULT_BAD_STATE);
    return;
  }
  if (wantedConnections() == 0 || address_.port == 0 || address_.host.empty() || address_.path.empty() ||
      !address_.valid) {
    reportStart(P2SP_RESULT_BAD_ADDRESS);
    return;
  }
  if (!claimFile()) return;
  if (file_.createdHere() && finishInterruptedSave()) return;
  // Bytes of an earlier run: the probe only asks for the length.
  resuming_ = file_.sizeAtClaim() > 0;
  if (createConnection() != 0) {
    reportStart(P2SP_RESULT_NO_CONNECTION);
    return;
  }
  prepareSpareConnections();
  reportStart(P2SP_RESULT_OK);
}

bool CDlTaskInfo::finishInterruptedSave() {
  const uint64_t size = file_.completeInterruptedSave();
  if (size == 0) return false;
  ELOG("TaskId[%d] the finished file still held its index (the last run was cut short): completed [%s]",
       static_cast<int>(id_), target_.c_str());
  file_.discard();  // the empty block file this start made
  reportStart(P2SP_RESULT_OK);
  fileSize_ = size;
  context_.callback->onTaskInit(id_, 0, size, size);
  context_.callback->onTaskOver(id_, P2SP_RESULT_OK);
  state_ = kEnded;
  return true;
}

void CDlTaskInfo::prepareSpareConnections() {
  for (uint32_t n = 1; n < wantedConnections(); ++n) {
    std::unique_ptr<CDlInfo> spare = newConnection(true);
    if (!spare || spare->InitDlInfo() != 0) break;  // made the usual way later
    spares_.push_back(std::move(spare));
  }
}

WorkerTiming CDlTaskInfo::timing() const {
  WorkerTiming timing;
  timing.blockAllowanceMs = tuning_.blockAllowanceMs;
  timing.retryPauseMs = tuning_.retryPauseMs;
  timing.backoffMaxMs = tuning_.backoffMaxMs;
  timing.outageWindowMs = tuning_.outageWindowMs;
  timing.maxTries = tuning_.maxBlockTries;
  return timing;
}

std::unique_ptr<CDlInfo> CDlTaskInfo::newConnection(bool connectEarly) {
  ConnectionTarget target{address_.requestUrl(), address_.host, address_.port};
  WorkerTiming timing = this->timing();
  timing.timeouts.connectMs = tuning_.connectTimeoutMs;
  timing.timeouts.receiveMs = tuning_.receiveTimeoutMs;
  auto connection = std::make_unique<CHttpDlInfo>(target, context_.finished, context_.wake, id_, timing);
  if (connectEarly) connection->connectEarly();
  connection->setValidator(validator_);
  return connection;
}

int CDlTaskInfo::createConnection() {
  std::unique_ptr<CDlInfo> connection;
  if (!spares_.empty()) {
    connection = std::move(spares_.back());
    spares_.pop_back();
  } else {
    connection = newConnection(false);
    if (connection->InitDlInfo() != 0) {
      ELOG("TaskId[%d]CHttpDlInfo InitDlInfo 失败", static_cast<int>(id_));
      return -1;
    }
  }
  if (connections_.pushFront(connection.get()) != 0) return -1;
  connection.release();
  return 0;
}

void CDlTaskInfo::stopTask() {
  ELOG("TaskId[%d]stopTask", static_cast<int>(id_));
  deleteConnections();
  // What has arrived is written before the file is let go.
  stopping_ = true;
  takeArrivedBlocks();
  if (state_ == kDownloading) {
    state_ = kEnded;
    releaseFileManager();
  }
  EngineReportValues report;
  report.address = MaskPassword(addressText_);
  report.elapsedMs = platform::TickCount() - startTick_;
  report.httpBytes = completed_;
  report.p2pBytes = p2pBytes_;
  report.timeoutBlocks = timeoutBlocks_;
  SendEngineReport(report);
}

// ---- blocks ----

void CDlTaskInfo::setBlockState(uint32_t id, FileIndexInfo::State state) {
  FileIndexInfo::State old = index_.state(id);
  if (old == state) return;
  if (id != 0) {
    bool wasOpen = old == FileIndexInfo::kFree || old == FileIndexInfo::kFailed;
    bool isOpen = state == FileIndexInfo::kFree || state == FileIndexInfo::kFailed;
    if (wasOpen && !isOpen) --openBlocks_;
    if (!wasOpen && isOpen) {
      ++openBlocks_;
      if (id < firstOpen_) firstOpen_ = id;
    }
    if (old == FileIndexInfo::kDone) --doneBlocks_;
    if (state == FileIndexInfo::kDone) ++doneBlocks_;
  }
  index_.setState(id, state);
  indexDirty_ = true;
}

void CDlTaskInfo::recount() {
  tries_.assign(index_.blockCount() + 1, 0);
  retryAt_.assign(index_.blockCount() + 1, 0);
  openBlocks_ = doneBlocks_ = 0;
  firstOpen_ = 1;
  bool seenOpen = false;
  uint32_t n = index_.blockCount();
  for (uint32_t id = 1; id <= n; ++id) {
    FileIndexInfo::State s = index_.state(id);
    if (s == FileIndexInfo::kDone) {
      ++doneBlocks_;
    } else if (s != FileIndexInfo::kTaken) {
      ++openBlocks_;
      if (!seenOpen) firstOpen_ = id;
      seenOpen = true;
    }
  }
}

BlockPtr CDlTaskInfo::makeBlock(uint32_t id, int type, uint32_t now) {
  auto block = std::make_unique<_dl_block_info>();
  block->taskId = id_;
  block->blockId = id;
  block->handoutTick = now;
  block->allowance = tuning_.blockAllowanceMs;
  block->sourceType = static_cast<uint8_t>(id == 0 ? 0 : type);
  if (id != 0) {
    block->offset = uint64_t{id - 1} * kBlockSize;
    block->length = index_.blockLength(id);
    block->fileSize = fileSize_;
    block->acceptWhole = singleStream_;
  }
  return block;
}

std::vector<BlockPtr> CDlTaskInfo::takeRun(int type, uint32_t now, uint32_t blocks) {
  std::vector<BlockPtr> run;
  if (fileSize_ == 0) {
    if (type == kSourceP2P || index_.state(0) != FileIndexInfo::kFree) return run;
    setBlockState(0, FileIndexInfo::kTaken);
    run.push_back(makeBlock(0, type, now));
    // The probe asks for the first 2 MiB (or more): a smaller file comes
    // whole, a larger one's first run comes with its length. A download that resumes
    // may have those blocks already and asks for one byte.
    uint32_t askBlocks = std::clamp<uint32_t>(tuning_.probeRunBlocks, kSmallFileLimit / kBlockSize, 4096);
    run.back()->probeAsk = resuming_ ? 1 : askBlocks * kBlockSize;
    return run;
  }
  if (openBlocks_ == 0) return run;
  auto open = [&](uint32_t id) {
    FileIndexInfo::State s = index_.state(id);
    return s == FileIndexInfo::kFree || s == FileIndexInfo::kFailed;
  };
  // A failed block waits out its pause before it is asked for again.
  auto usable = [&](uint32_t id) {
    FileIndexInfo::State s = index_.state(id);
    if (s == FileIndexInfo::kFree) return true;
    return s == FileIndexInfo::kFailed && type == kSourceHttp &&
           (id >= retryAt_.size() || static_cast<int32_t>(retryAt_[id] - now) <= 0);
  };
  uint32_t n = index_.blockCount();
  uint32_t first = firstOpen_;
  while (first <= n && !open(first)) ++first;
  firstOpen_ = first;
  while (first <= n && !usable(first)) ++first;
  if (first > n) return run;
  uint32_t length = singleStream_ ? n : std::max<uint32_t>(blocks, 1);
  for (uint32_t id = first; id <= n && run.size() < length && usable(id); ++id) {
    setBlockState(id, FileIndexInfo::kTaken);
    run.push_back(makeBlock(id, type, now));
  }
  return run;
}

// Every connection works through what it holds and what it is given at its
// own speed; the work left is shared so that all of them end together. A
// run asked for cannot be shortened without cutting its request (and losing
// what the origin has already sent for it), so the plan is made when the run
// is handed out: an idle connection gets speed x the time the whole rest
// takes at the speeds of all. Speeds not measured yet count as the mean of
// the measured ones (all equal at the start).
uint32_t CDlTaskInfo::planRun(const CDlInfo* c) {
  struct Load {
    const CDlInfo* connection;
    double outstanding;
    double speed;
    bool counted;
  };
  std::vector<Load> loads;
  double knownSum = 0;
  uint32_t known = 0;
  for (CDlInfo* other : connections_) {
    if (other->state() == CDlInfo::kDead || other->getSpeedLimit() == 0) continue;
    double speed = other->measuredSpeed();
    if (speed > 0) {
      knownSum += speed;
      ++known;
    }
    loads.push_back({other, static_cast<double>(other->outstandingBytes()), speed, true});
  }
  if (loads.empty()) return 1;
  double fallback = known ? knownSum / known : 1.0;
  for (auto& load : loads)
    if (load.speed <= 0) load.speed = fallback;
  double open = static_cast<double>(openBlocks_) * kBlockSize;
  // A connection that already holds more than it can finish by the common end
  // time takes no part; the others share the rest.
  double finish = 0;
  for (size_t round = 0; round <= loads.size(); ++round) {
    double work = open, speed = 0;
    for (const auto& load : loads)
      if (load.counted) {
        work += load.outstanding;
        speed += load.speed;
      }
    if (speed <= 0) break;
    finish = work / speed;
    bool changed = false;
    for (auto& load : loads)
      if (load.counted && load.connection != c && load.outstanding > load.speed * finish) {
        load.counted = false;
        changed = true;
      }
    if (!changed) break;
  }
  double mine = fallback;
  for (const auto& load : loads)
    if (load.connection == c) mine = load.speed;
  double bytes = mine * finish * std::clamp<uint32_t>(tuning_.planPercent, 1, 100) / 100.0;
  double blocks = std::ceil(bytes / kBlockSize);
  return static_cast<uint32_t>(std::clamp<double>(blocks, 1, std::max<uint32_t>(1, tuning_.maxRunBlocks)));
}

// Blocks another connection's request already covers are taken back only
// when that connection would hold up the end for long and has been far
// slower than the idle one for a while (a crawling connection, not one whose
// request has just begun): its request is then cut where the blocks taken
// begin.
bool CDlTaskInfo::stealFor(CDlInfo* thief) {
  CDlInfo* victim = nullptr;
  double longest = 0;
  double victimSpeed = 0;
  uint32_t now = platform::TickCount();
  for (CDlInfo* c : connections_) {
    if (c == thief || c->state() == CDlInfo::kDead || c->unstartedCount() == 0) continue;
    if (now - c->requestTick() < tuning_.stealAfterMs) continue;
    double speed = c->getSpeed();
    if (speed <= 0) continue;  // nothing measured yet (a stall ends by the receive time-out)
    double ms = static_cast<double>(c->outstandingBytes()) * 1000.0 / speed;
    if (ms > longest) {
      longest = ms;
      victim = c;
      victimSpeed = speed;
    }
  }
  if (!victim || longest < tuning_.stealAfterMs) return false;
  double thiefSpeed = thief->measuredSpeed();
  // Cutting a request loses what is in flight on it; a connection a quarter
  // as fast as the idle one has little in flight, and much to gain.
  if (thiefSpeed > 0 && thiefSpeed < 4 * victimSpeed) return false;
  size_t most = victim->unstartedCount();
  std::vector<BlockPtr> back = victim->takeBackUnstarted((most + 1) / 2);
  for (auto& block : back) setBlockState(block->blockId, FileIndexInfo::kFree);
  return !back.empty();
}

void CDlTaskInfo::dispatch(uint32_t now) {
  if (state_ != kDownloading) return;
  std::vector<CDlInfo*> idle;
  for (CDlInfo* c : connections_) {
    if (c->state() == CDlInfo::kDead || c->holdsBlock()) continue;
    if (c->getSpeedLimit() != 0 && c->state() == CDlInfo::kIdle) idle.push_back(c);
  }
  for (CDlInfo* c : idle) {
    std::vector<BlockPtr> run = takeRun(c->getType(), now, fileSize_ ? planRun(c) : 1);
    if (run.empty() && fileSize_ != 0 && limit_ == 0 && stealFor(c)) run = takeRun(c->getType(), now, planRun(c));
    if (run.empty()) break;
    if (!c->setRun(run)) {
      for (auto& block : run) setBlockState(block->blockId, FileIndexInfo::kFree);
    }
  }
}

int CDlTaskInfo::onTimer(uint32_t now) {
  if (state_ == kNew) return 0;
  if (state_ == kEnded) {
    stopTask();
    return -1;
  }
  uint64_t inFlight = 0;
  // Every dead connection goes in this one pass, and the limit is shared
  // again over the live ones (a walk of its own).
  for (auto it = connections_.begin(); it != connections_.end();) {
    CDlInfo* c = *it;
    if (c->state() == CDlInfo::kDead) {
      it = connections_.erase(it);
      if (limit_ != 0) setDownloadLimite();
      continue;
    }
    if (c->state() == CDlInfo::kBusy) inFlight += c->getRecvSize();
    ++it;
  }
  dispatch(now);
  context_.callback->onTaskProgress(id_, completed_ + inFlight, connections_.count());
  if (connections_.count() == 0) {
    setTaskError(P2SP_RESULT_NO_CONNECTION);
    return 0;
  }
  if (fileSize_ != 0 && doneBlocks_ == index_.blockCount()) {
    finishTask();
    return 0;
  }
  if (now - lastCommit_ >= tuning_.syncIntervalMs) {
    lastCommit_ = now;
    commit();
  }
  return 0;
}

void CDlTaskInfo::onFileLength(BlockPtr block) {
  noteCause(block->cause);
  if (state_ != kDownloading) return;
  if (block->streaming && (block->errorCode != 0 || block->offset > kMaxFileSize)) {
    for (CDlInfo* c : connections_)
      if (c == block->carrier) c->declineStream();
  }
  if (block->errorCode != 0) {
    ELOG("TaskId[%d]下载文件长度失败 ErrorCode[%d]", static_cast<int>(id_), static_cast<int>(block->errorCode));
    failSetup(P2SP_RESULT_LENGTH_PROBE);
    return;
  }
  if (block->lengthUnknown) {
    startUnknownLength();
    return;
  }
  uint64_t length = block->offset;
  validator_ = block->validator;
  if (length > kMaxFileSize) {
    ELOG("TaskId[%d]下载文件长度失败 ErrorCode[%d]", static_cast<int>(id_), 0);
    failSetup(P2SP_RESULT_LENGTH_PROBE);
    return;
  }
  if (address_.configuredSize != 0 && address_.configuredSize != length) {
    // "b2" is the size until the probe's length replaces it.
    ELOG("TaskId[%d]文件大小不匹配 配置大小[%lld] 服务器大小[%lld]", static_cast<int>(id_),
         static_cast<long long>(address_.configuredSize), static_cast<long long>(length));
  }
  if (length < kSmallFileLimit && block->length == length) {
    onTaskDlOver(*block);
    return;
  }
  fileSize_ = length;
  initDownload();
  if (block->streaming) adoptProbeStream(*block);
}

void CDlTaskInfo::adoptProbeStream(const _dl_block_info& probe) {
  CDlInfo* carrier = nullptr;
  for (CDlInfo* c : connections_)
    if (c == probe.carrier) carrier = c;
  if (!carrier) return;
  bool adopted = false;
  if (state_ == kDownloading && file_.isOpen() && carrier->getSpeedLimit() != 0) {
    // A ranged answer holds just its blocks: taken whole or not at all. The
    // whole file (an origin that ignores ranges) is cut after a planned run.
    uint32_t blocks = probe.streamRanged ? static_cast<uint32_t>((probe.streamLength + kBlockSize - 1) / kBlockSize)
                                         : planRun(carrier);
    std::vector<BlockPtr> run = takeRun(carrier->getType(), platform::TickCount(), blocks);
    bool whole = !probe.streamRanged || run.size() == blocks;
    if (!run.empty() && run.front()->blockId == 1 && whole) adopted = carrier->adoptStream(run);
    for (auto& block : run)
      if (block) setBlockState(block->blockId, FileIndexInfo::kFree);
  }
  if (!adopted) carrier->declineStream();
}

void CDlTaskInfo::failSetup(uint32_t code) {
  errorCode_ = code;
  context_.callback->onTaskInit(id_, code, 0, 0);
  state_ = kEnded;
  // A file this task set up (or made empty for itself) goes; a file of an
  // earlier run stays for the next try.
  if (fileSetUp_ || (file_.createdHere() && file_.sizeAtClaim() == 0)) file_.discard();
  else file_.close();
  ELOG_LINE("releaseFileManager\n");
}

void CDlTaskInfo::initDownload() {
  if (initFileManager(fileSize_) != 0) {
    failSetup(P2SP_RESULT_TEMP_FILE);
    return;
  }
  doneAtStart_ = index_.doneBytes();
  context_.callback->onTaskInit(id_, 0, fileSize_, doneAtStart_);
}

int CDlTaskInfo::initFileManager(uint64_t size) {
  fileSize_ = size;
  int result = 0;
  if (!file_.isOpen()) {
    result = -1;
  } else if (file_.sizeAtClaim() > 0 && !restartFresh_) {
    result = file_.resume(size, index_);
    std::string stored = result == 0 ? file_.readValidator() : "";
    if (!stored.empty() && stored != validator_) {
      ELOG("TaskId[%d] the file changed on the origin since the last run, starting anew", static_cast<int>(id_));
      result = -6;
    }
    if (result == 0) {
      // Block 0 stands for the probe: never stored as done (older files may
      // hold either value).
      index_.setState(0, FileIndexInfo::kFree);
      index_.updateCrc();
    } else {
      ELOG("initOldFile Error Code=%d", result);
      result = createNewFile(size);
    }
  } else {
    result = createNewFile(size);
  }
  ELOG("initFileMananger Result[%d], FileName[%s]", result, file_.path().c_str());
  if (result != 0) return result;
  fileSetUp_ = true;
  restartFresh_ = false;
  file_.writeValidator(validator_);
  // Every ranged request from now on carries the validator (If-Range).
  for (CDlInfo* c : connections_) c->setValidator(validator_);
  for (auto& spare : spares_) spare->setValidator(validator_);
  recount();
  while (connections_.count() < wantedConnections())
    if (createConnection() != 0) break;
  setDownloadLimite();
  return 0;
}

int CDlTaskInfo::createNewFile(uint64_t size) {
  index_.reset(Now());
  index_.setAddress(MaskPassword(addressText_));
  index_.setFileSize(size);
  index_.updateCrc();
  return file_.create(size, index_);
}

bool CDlTaskInfo::claimFile() {
  int reason = CheckTargetUsable(target_);
  if (reason != 0) {
    noteLocalFailure("the target cannot be created: " + target_ + " (" + std::strerror(reason) + ")");
    ELOG("TaskId[%d] target cannot be created [%s] ErrorCode[%d]", static_cast<int>(id_), target_.c_str(), reason);
    reportStart(reason == ELOOP ? P2SP_RESULT_TEMP_FILE : P2SP_RESULT_WRITE);
    return false;
  }
  CBlockFile::Claim claim = file_.claim();
  int error = errno;
  switch (claim) {
    case CBlockFile::Claim::kOk:
      return true;
    case CBlockFile::Claim::kBusy:
      noteLocalFailure("the target is being downloaded by another task: " + target_);
      ELOG("TaskId[%d] temporary file is in use by another task [%s]", static_cast<int>(id_), file_.path().c_str());
      break;
    case CBlockFile::Claim::kLink:
      noteLocalFailure("the temporary file is a link: " + file_.path());
      ELOG("TaskId[%d] temporary file is a link, refused [%s]", static_cast<int>(id_), file_.path().c_str());
      break;
    case CBlockFile::Claim::kFailed:
      noteLocalFailure("the temporary file cannot be opened: " + file_.path() + " (" + std::strerror(error) + ")");
      ELOG("TaskId[%d] temporary file cannot be opened [%s] ErrorCode[%d]", static_cast<int>(id_),
           file_.path().c_str(), error);
      break;
  }
  reportStart(P2SP_RESULT_TEMP_FILE);
  return false;
}

void CDlTaskInfo::takeArrivedBlocks() { handleArrivedBlocks(true); }
void CDlTaskInfo::dropArrivedBlocks() { handleArrivedBlocks(false); }

void CDlTaskInfo::handleArrivedBlocks(bool write) {
  std::vector<BlockPtr> others;
  while (BlockPtr block = context_.finished->pop()) {
    if (block->taskId != id_) {
      others.push_back(std::move(block));
      continue;
    }
    if (block->blockId == 0 || !write) continue;  // a probe answer no longer matters
    onBlockOver(std::move(block));
  }
  for (auto& block : others) context_.finished->push(std::move(block));
}

void CDlTaskInfo::onBlockOver(BlockPtr block) {
  ELOG("TaskId[%d]块数据下载结束BLOCKID[%d]ErrorCode[%d][%lld][%d]", static_cast<int>(id_),
       static_cast<int>(block->blockId), static_cast<int>(block->errorCode), static_cast<long long>(block->offset),
       static_cast<int>(block->length));
  noteCause(block->cause);
  if (state_ != kDownloading || !file_.isOpen()) return;
  if (unknownLength_) {
    onStreamPiece(std::move(block));
    return;
  }
  switch (block->errorCode) {
    case kBlockOk:
      writeBlock(std::move(block));
      return;
    case kBlockReleased:
      setBlockState(block->blockId, FileIndexInfo::kFree);
      return;
    case kBlockChanged:
    case kBlockNoRanges:
      if (stopping_) {
        setBlockState(block->blockId, FileIndexInfo::kFree);
      } else if (block->errorCode == kBlockChanged) {
        restartChanged();
      } else {
        restartSingleStream();
      }
      return;
    case kBlockBadStatus:
    case kBlockRefused:
      // Waiting cannot change the answer: the task ends now.
      markBlockFailed(block->blockId);
      setTaskError(P2SP_RESULT_NO_CONNECTION);
      return;
    case kBlockNoConnection:
      markBlockFailed(block->blockId);  // the connection has given up; the block goes to another
      return;
    default:
      if (block->errorCode == kBlockTimeout) ++timeoutBlocks_;
      countFailure(block->blockId, block->retryAfterMs);
      return;
  }
}

void CDlTaskInfo::countFailure(uint32_t id, uint32_t retryAfterMs) {
  markBlockFailed(id);
  if (id >= tries_.size()) return;
  uint32_t tries = ++tries_[id];
  if (tries >= std::max<uint32_t>(1, tuning_.maxBlockTries)) {
    ELOG("TaskId[%d] BlockId[%d] failed %d times, giving up", static_cast<int>(id_), static_cast<int>(id),
         static_cast<int>(tries));
    setTaskError(P2SP_RESULT_NO_CONNECTION);
    return;
  }
  retryAt_[id] = platform::TickCount() + RetryPause(timing(), tries, retryAfterMs);
}

void CDlTaskInfo::startUnknownLength() {
  ELOG("TaskId[%d] the origin sends no length: one connection streams the whole answer", static_cast<int>(id_));
  // Nothing of an earlier run can be trusted without a length: from zero.
  if (!file_.empty()) {
    failSetup(P2SP_RESULT_TEMP_FILE);
    return;
  }
  unknownLength_ = true;
  fileSetUp_ = true;
  context_.callback->onTaskInit(id_, 0, 0, 0);
}

void CDlTaskInfo::onStreamPiece(BlockPtr block) {
  if (block->errorCode != kBlockOk) {
    // The answer broke off: it is asked for again from the start.
    if (++restarts_ > kMaxRestarts) {
      setTaskError(P2SP_RESULT_NO_CONNECTION);
      return;
    }
    unknownLength_ = false;
    completed_ = 0;
    if (!file_.empty()) {
      setTaskError(P2SP_RESULT_WRITE);
      return;
    }
    setBlockState(0, FileIndexInfo::kFree);
    return;
  }
  if (block->length > 0 && !file_.writeAt(block->data.get(), block->length, block->offset)) {
    noteLocalFailure(std::string("writing the temporary file failed (") + std::strerror(errno) + ")");
    setTaskError(P2SP_RESULT_WRITE);
    return;
  }
  completed_ += block->length;
  if (!block->streamEnd) return;
  fileSize_ = block->offset + block->length;
  ELOG("TaskId[%d]下载完毕", static_cast<int>(id_));
  deleteConnections();
  int result = file_.save(fileSize_);
  ELOG_LINE("releaseFileManager\n");
  uint32_t code = P2SP_RESULT_OK;
  if (result != 0) {
    ELOG("TaskId[%d]下载完毕保存文件失败ErrorCode[%d]", static_cast<int>(id_), result);
    noteLocalFailure("the finished file cannot be given its name: " + target_);
    code = P2SP_RESULT_WRITE;
  }
  errorCode_ = code;
  context_.callback->onTaskInit(id_, 0, fileSize_, 0);
  context_.callback->onTaskOver(id_, code);
  state_ = kEnded;
}

void CDlTaskInfo::restartSingleStream() {
  if (!singleStream_) {
    ELOG("TaskId[%d] the origin ignores ranges: one connection streams the whole file", static_cast<int>(id_));
    singleStream_ = true;
  }
  if (++restarts_ > kMaxRestarts) {
    setTaskError(P2SP_RESULT_NO_CONNECTION);
    return;
  }
  // One connection goes on; what the others held is asked for again. Every
  // answer starts at the file's first byte: blocks done stay done, the bytes
  // before a run are passed over.
  deleteConnections();
  dropArrivedBlocks();
  uint32_t n = index_.blockCount();
  for (uint32_t id = 1; id <= n; ++id)
    if (index_.state(id) == FileIndexInfo::kTaken) setBlockState(id, FileIndexInfo::kFree);
  if (createConnection() != 0) setTaskError(P2SP_RESULT_NO_CONNECTION);
}

void CDlTaskInfo::restartChanged() {
  ELOG("TaskId[%d] the file changed on the origin, starting anew", static_cast<int>(id_));
  if (++restarts_ > kMaxRestarts) {
    setTaskError(P2SP_RESULT_NO_CONNECTION);
    return;
  }
  deleteConnections();
  // Blocks of the old file still queued are dropped, never written.
  dropArrivedBlocks();
  fileSize_ = 0;
  validator_.clear();
  restartFresh_ = true;
  resuming_ = false;
  fileSetUp_ = false;
  index_.reset(Now());
  recount();
  if (createConnection() != 0) {
    setTaskError(P2SP_RESULT_NO_CONNECTION);
    return;
  }
  prepareSpareConnections();
}

void CDlTaskInfo::writeBlock(BlockPtr block) {
  if (!file_.writeAt(block->data.get(), block->length, block->offset)) {
    int error = errno;
    ELOG("writeBlock Write ErrorCode=%d", error);
    noteLocalFailure(std::string("writing the temporary file failed (") + std::strerror(error) + ")");
    markBlockFailed(block->blockId);
    if (++writeFailures_ >= kMaxWriteFailures) setTaskError(P2SP_RESULT_WRITE);
    return;
  }
  writeFailures_ = 0;
  completed_ += block->length;
  if (block->sourceType == kSourceP2P) p2pBytes_ += block->length;
  // Start writing back every few MiB, so that the periodic sync finds little
  // to do (the whole file in one call: the runs write in several places).
  constexpr uint64_t kWriteBackBytes = 4u << 20;
  unsyncedBytes_ += block->length;
  if (unsyncedBytes_ >= kWriteBackBytes) {
    file_.startWriteBack();
    unsyncedBytes_ = 0;
  }
  dataDirty_ = true;
  uncommitted_.push_back(block->blockId);
  setBlockState(block->blockId, FileIndexInfo::kDone);
}

void CDlTaskInfo::markBlockFailed(uint32_t id) { setBlockState(id, FileIndexInfo::kFailed); }

// Data first, then the index: a block is marked done in the file only once
// its bytes are on disk.
bool CDlTaskInfo::commit() {
  // Until the file is set up for this length (an earlier run's file is still
  // being checked, or the length is not known yet), nothing in it is ours to
  // write: an index written now would land at offset 0, over kept blocks.
  if (!file_.isOpen() || !fileSetUp_ || fileSize_ == 0 || unknownLength_ || (!indexDirty_ && !dataDirty_))
    return true;
  if (dataDirty_ && !file_.syncData()) {
    ELOG("writeBlock Sync ErrorCode=%d", errno);
    // What was written since the last sync may be lost: fetch it again.
    for (uint32_t id : uncommitted_) setBlockState(id, FileIndexInfo::kFailed);
    uncommitted_.clear();
    if (++writeFailures_ >= kMaxWriteFailures) setTaskError(P2SP_RESULT_WRITE);
    return false;
  }
  dataDirty_ = false;
  uncommitted_.clear();
  index_.setUpdated(Now());
  index_.updateCrc();
  if (!file_.writeIndex(index_, fileSize_)) {
    ELOG("WriteFileIndexInfo Seekto ErrorCode=%d", 0);
    return false;
  }
  indexDirty_ = false;
  return true;
}

void CDlTaskInfo::closeFile() {
  if (!file_.isOpen()) return;
  // A file this task made for itself and never set up is not left behind.
  if (!fileSetUp_ && file_.createdHere() && file_.sizeAtClaim() == 0) {
    file_.discard();
    return;
  }
  commit();
  file_.close();
}

void CDlTaskInfo::releaseFileManager() {
  closeFile();
  ELOG_LINE("releaseFileManager\n");
}

void CDlTaskInfo::finishTask() {
  ELOG("TaskId[%d]下载完毕", static_cast<int>(id_));
  deleteConnections();
  int result = saveFile();
  ELOG_LINE("releaseFileManager\n");
  if (result != 0) {
    ELOG("TaskId[%d]下载完毕保存文件失败ErrorCode[%d]", static_cast<int>(id_), result);
    noteLocalFailure("the finished file cannot be given its name: " + target_);
    errorCode_ = P2SP_RESULT_WRITE;
    context_.callback->onTaskOver(id_, P2SP_RESULT_WRITE);
  } else {
    context_.callback->onTaskOver(id_, P2SP_RESULT_OK);
  }
  state_ = kEnded;
}

int CDlTaskInfo::saveFile() {
  if (fileSize_ == 0) return -1;
  if (!file_.isOpen()) return -2;
  // The index stays valid until the file has its name.
  if (!commit()) return -3;
  return file_.save(fileSize_);
}

void CDlTaskInfo::onTaskDlOver(const _dl_block_info& block) {
  ELOG("下载完毕 TASKID[%d] FileName[%s]", static_cast<int>(id_), target_.c_str());
  // Written into the claimed file beside the target and renamed when
  // complete, so that the target never exists half-written.
  uint32_t code = P2SP_RESULT_OK;
  int result = file_.saveWhole(block.data.get(), block.length);
  if (result != 0) {
    ELOG("onTaskDlOver TASK[%d] 创建文件失败[%s] ERRORCODE[%d]", static_cast<int>(id_), target_.c_str(), errno);
    file_.discard();
    code = P2SP_RESULT_WRITE;
  }
  errorCode_ = code;
  context_.callback->onTaskOver(id_, code);
  state_ = kEnded;
}

void CDlTaskInfo::setTaskError(uint32_t code) {
  ELOG("setTaskError Id[%d] ErrorCode[%d]", static_cast<int>(id_), static_cast<int>(code));
  errorCode_ = code;
  context_.callback->onTaskOver(id_, code);
  state_ = kEnded;
  deleteConnections();
  closeFile();
  ELOG_LINE("releaseFileManager\n");
}

void CDlTaskInfo::setTaskRate(uint32_t share, bool force) {
  if (share != limit_ || force) {
    limit_ = share;
    setDownloadLimite();
  }
}

void CDlTaskInfo::setDownloadLimite() {
  ELOG("setDownloadLimiteTASKID[%d] RATE[%d]", static_cast<int>(id_), static_cast<int>(limit_));
  uint32_t remaining = limit_;
  for (CDlInfo* c : connections_) {
    if (c->state() == CDlInfo::kDead) continue;
    if (limit_ == 0) {
      c->setSpeedLimit(CDlInfo::kUnlimited);
    } else if (c->getType() != kSourceP2P) {
      c->setSpeedLimit(remaining);
      remaining = 0;
    }
    // A connection given no new blocks hands back the rest of its run.
    if (c->getSpeedLimit() == 0) {
      for (auto& block : c->takeBackUnstarted(SIZE_MAX)) setBlockState(block->blockId, FileIndexInfo::kFree);
    }
  }
}

}  // namespace engine
