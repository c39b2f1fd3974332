#include "engine/DlTaskInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool WriteAll(int fd, const uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    ssize_t n = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Makes the names in the folder of `path` (a file just created or renamed
// there) last through a power cut.
void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void CreateParentDirectories(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  platform::CreateDirectories(path.substr(0, slash));
}

}  // namespace

CDlTaskInfo::CDlTaskInfo(uint32_t id, const std::string& address, const std::string& target, TaskContext context,
                         const P2SP_ENGINE_TUNING& tuning)
    : id_(id), addressText_(address), target_(target), context_(context), tuning_(tuning) {
  index_.reset(Now());
  address_ = ParseDownloadAddress(address, id);
  ELOG("TaskId[%d]新建一个下载 文件名[%s]", static_cast<int>(id), target.c_str());
  if (auto log = EngineLog()) log->writeLine((address + "\n").c_str(), __LINE__);
}

CDlTaskInfo::~CDlTaskInfo() {
  deleteConnections();
  releaseFileManager();
}

void CDlTaskInfo::deleteConnections() {
  connections_.clear();
  spares_.clear();
}

uint32_t CDlTaskInfo::wantedConnections() const {
  if (!address_.connections) return 0;
  return tuning_.connectionCount ? tuning_.connectionCount : address_.connections;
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
  resuming_ = ::access((target_ + ".p2p").c_str(), F_OK) == 0;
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
  if (createConnection() != 0) {
    reportStart(P2SP_RESULT_NO_CONNECTION);
    return;
  }
  prepareSpareConnections();
  reportStart(P2SP_RESULT_OK);
}

void CDlTaskInfo::prepareSpareConnections() {
  for (uint32_t n = 1; n < wantedConnections(); ++n) {
    std::unique_ptr<CDlInfo> spare = newConnection(true);
    if (!spare || spare->InitDlInfo() != 0) break;  // made the usual way later
    spares_.push_back(std::move(spare));
  }
}

std::unique_ptr<CDlInfo> CDlTaskInfo::newConnection(bool connectEarly) {
  ConnectionTarget target{address_.requestUrl(), address_.host, address_.port};
  WorkerTiming timing;
  timing.blockAllowanceMs = tuning_.blockAllowanceMs;
  timing.retryPauseMs = tuning_.retryPauseMs;
  timing.timeouts.connectMs = tuning_.connectTimeoutMs;
  timing.timeouts.receiveMs = tuning_.receiveTimeoutMs;
  auto connection = std::make_unique<CHttpDlInfo>(target, context_.finished, context_.wake, id_, timing);
  if (connectEarly) connection->connectEarly();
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
  if (state_ == kDownloading) {
    state_ = kEnded;
    releaseFileManager();
  }
  EngineReportValues report;
  report.address = addressText_;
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
  auto usable = [&](uint32_t id) {
    FileIndexInfo::State s = index_.state(id);
    return s == FileIndexInfo::kFree || (s == FileIndexInfo::kFailed && type == kSourceHttp);
  };
  uint32_t n = index_.blockCount();
  uint32_t first = firstOpen_;
  while (first <= n && !usable(first)) ++first;
  firstOpen_ = first;
  if (first > n) return run;
  uint32_t length = std::max<uint32_t>(blocks, 1);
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
  for (CDlInfo* other = connections_.first(); other; other = connections_.next()) {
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
  for (CDlInfo* c = connections_.first(); c; c = connections_.next()) {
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
  for (CDlInfo* c = connections_.first(); c; c = connections_.next()) {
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
  for (CDlInfo* c = connections_.first(); c;) {
    if (c->state() == CDlInfo::kDead) {
      connections_.deleteCurrent();
      if (limit_ != 0) setDownloadLimite();
      c = connections_.current();
      continue;
    }
    if (c->state() == CDlInfo::kBusy) inFlight += c->getRecvSize();
    c = connections_.next();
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
  if (state_ != kDownloading) return;
  if (block->streaming && (block->errorCode != 0 || block->offset > kMaxFileSize ||
                           (address_.configuredSize != 0 && address_.configuredSize != block->offset))) {
    for (CDlInfo* c = connections_.first(); c; c = connections_.next())
      if (c == block->carrier) c->declineStream();
  }
  if (block->errorCode != 0) {
    ELOG("TaskId[%d]下载文件长度失败 ErrorCode[%d]", static_cast<int>(id_), static_cast<int>(block->errorCode));
    failSetup(P2SP_RESULT_LENGTH_PROBE);
    return;
  }
  uint64_t length = block->offset;
  if (length > kMaxFileSize) {
    ELOG("TaskId[%d]下载文件长度失败 ErrorCode[%d]", static_cast<int>(id_), 0);
    failSetup(P2SP_RESULT_LENGTH_PROBE);
    return;
  }
  if (address_.configuredSize != 0 && address_.configuredSize != length) {
    ELOG("TaskId[%d]文件大小不匹配 配置大小[%lld] 服务器大小[%lld]", static_cast<int>(id_),
         static_cast<long long>(address_.configuredSize), static_cast<long long>(length));
    failSetup(P2SP_RESULT_SIZE_MISMATCH);
    return;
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
  for (CDlInfo* c = connections_.first(); c; c = connections_.next())
    if (c == probe.carrier) carrier = c;
  if (!carrier) return;
  bool adopted = false;
  if (state_ == kDownloading && fd_ >= 0 && carrier->getSpeedLimit() != 0) {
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
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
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
  tempPath_ = target_ + ".p2p";
  fileSize_ = size;
  CreateParentDirectories(tempPath_);
  int result = 0;
  struct stat info{};
  if (::stat(tempPath_.c_str(), &info) == 0) {
    result = initOldFile(size);
    if (result != 0) {
      ELOG("initOldFile Error Code=%d", result);
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      ::unlink(tempPath_.c_str());
      result = createNewFile(size);
    }
  } else {
    result = createNewFile(size);
  }
  ELOG("initFileMananger Result[%d], FileName[%s]", result, tempPath_.c_str());
  if (result != 0) return result;
  recount();
  // Block 0 (the probe) is done with.
  index_.setState(0, FileIndexInfo::kDone);
  while (connections_.count() < wantedConnections())
    if (createConnection() != 0) break;
  setDownloadLimite();
  return 0;
}

int CDlTaskInfo::createNewFile(uint64_t size) {
  fd_ = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return -1;
  // Without this the synced blocks could be lost with the file's name.
  SyncFolderOf(tempPath_);
  index_.reset(Now());
  index_.setAddress(addressText_);
  index_.setFileSize(size);
  index_.updateCrc();
  if (!WriteAll(fd_, index_.bytes(), FileIndexInfo::kSize, size)) return -4;
  return 0;
}

int CDlTaskInfo::initOldFile(uint64_t size) {
  ::chmod(tempPath_.c_str(), 0644);
  fd_ = ::open(tempPath_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return -1;
  struct stat info{};
  if (::fstat(fd_, &info) != 0 || static_cast<uint64_t>(info.st_size) < size) return -2;
  std::vector<uint8_t> buffer(131072);
  size_t got = 0;
  while (got + 1024 <= buffer.size()) {
    ssize_t n = ::pread(fd_, buffer.data() + got, 1024, static_cast<off_t>(size + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  int64_t stored = index_.load(buffer.data(), got);
  if (stored >= 0) ELOG("initFileIndexInfo FileSize=%lld", static_cast<long long>(stored));
  if (stored < 0 || static_cast<uint64_t>(stored) != size) {
    index_.reset(Now());
    return -5;
  }
  index_.updateCrc();
  return 0;
}

void CDlTaskInfo::onBlockOver(BlockPtr block) {
  ELOG("TaskId[%d]块数据下载结束BLOCKID[%d]ErrorCode[%d][%lld][%d]", static_cast<int>(id_),
       static_cast<int>(block->blockId), static_cast<int>(block->errorCode), static_cast<long long>(block->offset),
       static_cast<int>(block->length));
  if (state_ != kDownloading || fd_ < 0) return;
  if (block->errorCode == kBlockOk) {
    writeBlock(std::move(block));
    return;
  }
  if (block->errorCode == kBlockReleased) {
    setBlockState(block->blockId, FileIndexInfo::kFree);
    return;
  }
  if (block->errorCode == kBlockTimeout) ++timeoutBlocks_;
  markBlockFailed(block->blockId);
}

void CDlTaskInfo::writeBlock(BlockPtr block) {
  if (!block->data || !WriteAll(fd_, block->data.get(), block->length, block->offset)) {
    int error = errno;
    ELOG("writeBlock Write ErrorCode=%d", error);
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
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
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
  if (fd_ < 0 || (!indexDirty_ && !dataDirty_)) return true;
  if (dataDirty_ && ::fdatasync(fd_) != 0) {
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
  if (!WriteAll(fd_, index_.bytes(), FileIndexInfo::kSize, fileSize_)) {
    ELOG("WriteFileIndexInfo Seekto ErrorCode=%d", 0);
    return false;
  }
  indexDirty_ = false;
  return true;
}

void CDlTaskInfo::releaseFileManager() {
  if (fd_ >= 0) {
    commit();
    ::close(fd_);
    fd_ = -1;
  }
  ELOG_LINE("releaseFileManager\n");
}

void CDlTaskInfo::finishTask() {
  ELOG("TaskId[%d]下载完毕", static_cast<int>(id_));
  deleteConnections();
  int result = saveFile();
  ELOG_LINE("releaseFileManager\n");
  if (result != 0) {
    ELOG("TaskId[%d]下载完毕保存文件失败ErrorCode[%d]", static_cast<int>(id_), result);
    errorCode_ = P2SP_RESULT_WRITE;
    context_.callback->onTaskOver(id_, P2SP_RESULT_WRITE);
  } else {
    context_.callback->onTaskOver(id_, P2SP_RESULT_OK);
  }
  state_ = kEnded;
}

int CDlTaskInfo::saveFile() {
  if (fileSize_ == 0) return -1;
  if (fd_ < 0) return -2;
  if (::ftruncate(fd_, static_cast<off_t>(fileSize_)) != 0 || ::fdatasync(fd_) != 0) {
    ::close(fd_);
    fd_ = -1;
    return -3;
  }
  ::close(fd_);
  fd_ = -1;
  struct stat info{};
  if (::lstat(target_.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(target_.c_str());
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return -4;
  return 0;
}

void CDlTaskInfo::onTaskDlOver(const _dl_block_info& block) {
  CreateParentDirectories(target_);
  ELOG("下载完毕 TASKID[%d] FileName[%s]", static_cast<int>(id_), target_.c_str());
  // Written beside the target and renamed when complete, so that the target
  // never exists half-written.
  std::string staging = target_ + ".p2p";
  int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  uint32_t code = P2SP_RESULT_OK;
  if (fd < 0) {
    ELOG("onTaskDlOver TASK[%d] 创建文件失败[%s] ERRORCODE[%d]", static_cast<int>(id_), target_.c_str(), errno);
    code = P2SP_RESULT_WRITE;
  } else {
    bool ok = block.length == 0 || WriteAll(fd, block.data.get(), block.length, 0);
    ok = ::fdatasync(fd) == 0 && ok;
    ::close(fd);
    struct stat info{};
    if (ok && ::lstat(target_.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(target_.c_str());
    if (!ok || ::rename(staging.c_str(), target_.c_str()) != 0) {
      ::unlink(staging.c_str());
      code = P2SP_RESULT_WRITE;
    }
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
  if (fd_ >= 0) {
    commit();
    ::close(fd_);
    fd_ = -1;
  }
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
  for (CDlInfo* c = connections_.first(); c; c = connections_.next()) {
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
