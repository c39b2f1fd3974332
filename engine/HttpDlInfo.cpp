#include "engine/HttpDlInfo.h"

#include <chrono>
#include <cstring>

#include "engine/EngineSettings.h"
#include "engine/WriteLog.h"
#include "platform/Text.h"
#include "platform/Tick.h"

namespace engine {

namespace {
int Tid() { return platform::CurrentThreadId(); }
constexpr uint32_t kMaxQueuedBlocks = 16;
constexpr uint32_t kMeasureAfterMs = 200;

// A Content-Range value: "bytes first-last/total", or "bytes */total" when
// the range could not be served. A total of "*" is of no use to the probe.
struct ProbeRange {
  bool unsatisfied = false;
  uint64_t first = 0, last = 0, total = 0;
};

bool ParseNumber(const char*& p, uint64_t& value) {
  const char* begin = p;
  value = 0;
  while (*p >= '0' && *p <= '9' && p - begin < 19) value = value * 10 + static_cast<uint64_t>(*p++ - '0');
  return p != begin && !(*p >= '0' && *p <= '9');
}

bool ParseProbeRange(const std::string& text, ProbeRange& out) {
  if (text.size() < 6 || !platform::EqualsNoCase(std::string_view(text).substr(0, 6), "bytes ")) return false;
  const char* p = text.c_str() + 6;
  while (*p == ' ') ++p;
  if (*p == '*') {
    out.unsatisfied = true;
    ++p;
  } else {
    if (!ParseNumber(p, out.first) || *p++ != '-' || !ParseNumber(p, out.last) || out.first > out.last) return false;
  }
  if (*p++ != '/' || !ParseNumber(p, out.total) || *p != '\0') return false;
  return out.unsatisfied || out.last < out.total;
}
}  // namespace

// Receives the bytes of one ranged request into the run's blocks.
class CHttpDlInfo::RunSink : public HttpSink {
 public:
  RunSink(CHttpDlInfo& owner, uint64_t runLength) : owner_(owner), runLength_(runLength) {
    windowTick_ = platform::TickCount();
    owner.requestTick_.store(windowTick_, std::memory_order_relaxed);
    epoch_ = owner.limitEpoch();
  }

  bool onHeaders(long status, int64_t contentLength) override {
    uint32_t blockId = currentId();
    if (status != 200 && status != 206) {
      ELOG("QueryInfoStatusCode Failed ThreadId[%d] TaskId[%d] BlockId[%d] Code[%d]", Tid(),
           static_cast<int>(owner_.taskId_), static_cast<int>(blockId), static_cast<int>(status));
      error = kBlockBadStatus;
      return false;
    }
    if (contentLength < 0 || static_cast<uint64_t>(contentLength) != runLength_) {
      error = kBlockBadLength;
      return false;
    }
    contentLength_ = contentLength;
    return true;
  }

  bool onBody(const uint8_t* data, size_t length) override {
    while (length > 0) {
      _dl_block_info* block = nullptr;
      {
        std::lock_guard<std::mutex> guard(owner_.lock_);
        if (!owner_.current_) {
          if (owner_.pending_.empty()) {
            // The rest of the run was taken back: end this request here.
            cutShort = received_ < runLength_;
            return !cutShort;
          }
          owner_.current_ = std::move(owner_.pending_.front());
          owner_.pending_.pop_front();
          owner_.current_->handoutTick = platform::TickCount();
          fill_ = 0;
        }
        block = owner_.current_.get();
      }
      if (!block->data) block->data = AllocateBlockBuffer(block->length);
      if (!block->data) return false;
      size_t n = std::min<size_t>(length, block->length - fill_);
      std::memcpy(block->data.get() + fill_, data, n);
      fill_ += n;
      received_ += n;
      windowBytes_ += n;
      data += n;
      length -= n;
      FetchedBytes().fetch_add(n, std::memory_order_relaxed);
      owner_.received_.store(fill_, std::memory_order_relaxed);
      if (fill_ == block->length) {
        BlockPtr done;
        bool more;
        {
          std::lock_guard<std::mutex> guard(owner_.lock_);
          done = std::move(owner_.current_);
          more = !owner_.pending_.empty();
        }
        fill_ = 0;
        owner_.received_.store(0, std::memory_order_relaxed);
        completedAny = true;
        // Blocks in the middle of a run are written a few at a time; the
        // last one of a run goes at once.
        if (more) owner_.returnBlockBatched(std::move(done));
        else owner_.returnBlock(std::move(done), kBlockOk);
        // Hold back while the writer is behind, so that memory stays bounded.
        owner_.finished_->waitBelow(kMaxQueuedBlocks, [this] { return !owner_.running(); });
      }
    }
    return throttleAndCheck();
  }

  bool onProgress() override { return checkAllowance() && owner_.running(); }

  uint32_t error = 0;
  bool cutShort = false;
  bool completedAny = false;
  uint64_t received() const { return received_; }
  int64_t contentLength() const { return contentLength_; }

 private:
  uint32_t currentId() {
    std::lock_guard<std::mutex> guard(owner_.lock_);
    if (owner_.current_) return owner_.current_->blockId;
    return owner_.pending_.empty() ? 0 : owner_.pending_.front()->blockId;
  }

  bool checkAllowance() {
    std::lock_guard<std::mutex> guard(owner_.lock_);
    _dl_block_info* block = owner_.current_.get();
    if (!block) return true;
    if (platform::TickCount() - block->handoutTick > block->allowance) {
      ELOG("接收数据时间超时。重新链接下载 ThreadId[%d] TaskId[%d] BlockId[%d]", Tid(), static_cast<int>(owner_.taskId_),
           static_cast<int>(block->blockId));
      error = kBlockTimeout;
      return false;
    }
    return true;
  }

  // The average since the request (or since the limit last changed) is held
  // near the limit by 300 ms pauses.
  bool throttleAndCheck() {
    uint32_t epoch = owner_.limitEpoch();
    if (epoch != epoch_) {
      epoch_ = epoch;
      windowTick_ = platform::TickCount();
      windowBytes_ = 0;
    }
    uint32_t elapsed = platform::TickCount() - windowTick_;
    if (elapsed == 0) elapsed = 10;
    uint64_t rate = windowBytes_ * 1000 / elapsed;
    uint32_t limit = owner_.getSpeedLimit();
    if (limit != kUnlimited && rate > limit) owner_.pause(300);
    uint32_t speed = static_cast<uint32_t>(std::min<uint64_t>(rate, 0xFFFFFFFFu));
    owner_.speed_.store(speed, std::memory_order_relaxed);
    // Only an average over a while says what the connection can do.
    if (elapsed >= kMeasureAfterMs) owner_.measured_.store(speed, std::memory_order_relaxed);
    if (!owner_.running()) return false;
    return checkAllowance();
  }

  CHttpDlInfo& owner_;
  uint64_t runLength_;
  uint64_t received_ = 0;
  int64_t contentLength_ = -1;
  size_t fill_ = 0;
  uint32_t windowTick_ = 0;
  uint64_t windowBytes_ = 0;
  uint32_t epoch_ = 0;
};

// Learns the file length; a file below 2 MiB comes whole with it. The probe
// asks for the first bytes of the file (normally the first 2 MiB): the
// answer's Content-Range carries the length, and its body is exactly the
// connection's first run, which the task adopts (adoptStream) as soon as the
// head is in; nothing the origin sends is cut off. An origin that ignores
// ranges answers 200 with the whole file: the body then goes on into the run
// of blocks from block 1 the task plans for this connection, and ends when
// that run is complete (or when the task declines it).
class CHttpDlInfo::ProbeSink : public HttpSink {
 public:
  ProbeSink(CHttpDlInfo& owner, BlockPtr block) : owner_(owner), block_(std::move(block)) {}

  bool onHeaders(long status, int64_t contentLength) override {
    uint64_t total = 0, carried = 0;
    bool ranged = false;
    if (status == 206 || status == 416) {
      ProbeRange range;
      bool parsed = ParseProbeRange(owner_.session_->contentRange(), range);
      if (status == 416) {
        // Only an empty file cannot serve the first bytes.
        if (!parsed || !range.unsatisfied || range.total != 0) return badStatus(status);
      } else if (!parsed || range.unsatisfied || range.first != 0 || contentLength < 0 ||
                 static_cast<uint64_t>(contentLength) != range.last + 1 ||
                 range.last + 1 != std::min<uint64_t>(block_->probeAsk, range.total)) {
        // Without a trustworthy length there is nothing to download safely.
        error = kBlockBadLength;
        return false;
      } else {
        total = range.total;
        carried = range.last + 1;
        ranged = true;
      }
    } else if (status == 200) {
      if (contentLength < 0) {
        error = kBlockBadLength;
        return false;
      }
      total = carried = static_cast<uint64_t>(contentLength);
    } else {
      return badStatus(status);
    }
    headersOk = true;
    block_->offset = total;
    block_->length = 0;
    if (total < kSmallFileLimit && carried == total) {
      block_->length = static_cast<uint32_t>(total);
      block_->data = AllocateBlockBuffer(block_->length);
      return block_->data != nullptr;
    }
    if (carried == total || (carried > 0 && carried % kBlockSize == 0)) {
      // The body is a run of whole blocks from block 1 (or the file to its end).
      streaming = true;
      stream_ = std::make_unique<RunSink>(owner_, carried);
      {
        std::lock_guard<std::mutex> guard(owner_.lock_);
        owner_.streamDecided_ = false;
      }
      block_->streaming = true;
      block_->streamLength = carried;
      block_->streamRanged = ranged;
      owner_.returnBlock(std::move(block_), kBlockOk);
      return true;
    }
    // A few bytes only (a resumed download asks for no more): the length is
    // what counts; the body is read and dropped.
    return true;
  }

  bool onBody(const uint8_t* data, size_t length) override {
    if (streaming) {
      if (!waitForDecision()) return false;
      return stream_->onBody(data, length);
    }
    size_t n = std::min<size_t>(length, block_->length - received);
    if (n > 0) std::memcpy(block_->data.get() + received, data, n);
    received += n;
    FetchedBytes().fetch_add(n, std::memory_order_relaxed);
    return onProgress();
  }

  bool onProgress() override {
    if (!owner_.running()) return false;
    if (streaming) return !decided_ || stream_->onProgress();
    if (headersOk && platform::TickCount() - block_->handoutTick > block_->allowance) {
      ELOG("接收数据时间超时。重新链接下载 ThreadId[%d] TaskId[%d] BlockId[%d]", Tid(), static_cast<int>(owner_.taskId_), 0);
      error = kBlockTimeout;
      return false;
    }
    return true;
  }

  // The probe block while it has not been returned.
  BlockPtr takeBlock() { return std::move(block_); }
  bool badStatus(long status) {
    ELOG("QueryInfoStatusCode Failed ThreadId[%d] TaskId[%d] BlockId[%d] Code[%d]", Tid(),
         static_cast<int>(owner_.taskId_), 0, static_cast<int>(status));
    error = kBlockBadStatus;
    return false;
  }
  RunSink* stream() { return stream_.get(); }
  uint32_t probeAsk() const { return block_ ? block_->probeAsk : 0; }
  bool adopted() const { return adopted_; }

  uint32_t error = 0;
  bool headersOk = false;
  bool streaming = false;
  size_t received = 0;

 private:
  // Waits until the task has adopted or declined the stream.
  bool waitForDecision() {
    if (decided_) return adopted_;
    std::unique_lock<std::mutex> guard(owner_.lock_);
    owner_.cv_.wait_for(guard, std::chrono::milliseconds(owner_.timing_.blockAllowanceMs),
                        [this] { return owner_.streamDecided_ || !owner_.running(); });
    decided_ = true;
    adopted_ = owner_.streamDecided_ && !owner_.pending_.empty() && owner_.running();
    return adopted_;
  }

  CHttpDlInfo& owner_;
  BlockPtr block_;
  std::unique_ptr<RunSink> stream_;
  bool decided_ = false;
  bool adopted_ = false;
};

CHttpDlInfo::CHttpDlInfo(ConnectionTarget target, BlockQueue* finished, CSignal* wake, uint32_t taskId,
                         WorkerTiming timing)
    : CDlInfo(taskId, finished, wake), target_(std::move(target)), timing_(timing) {}

CHttpDlInfo::~CHttpDlInfo() { release(); }

int CHttpDlInfo::InitDlInfo() {
  session_ = std::make_unique<CHttpSession>(timing_.timeouts);
  if (!session_->valid()) return -1;
  return start();
}

void CHttpDlInfo::release() {
  stop(100);
  session_.reset();
}

void CHttpDlInfo::onStopRequested() {
  { std::lock_guard<std::mutex> guard(lock_); }
  cv_.notify_all();
}

void CHttpDlInfo::pause(uint32_t ms) {
  std::unique_lock<std::mutex> guard(lock_);
  cv_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return !running(); });
}

void CHttpDlInfo::returnAll(uint32_t error) {
  BlockPtr current;
  std::deque<BlockPtr> rest;
  {
    std::lock_guard<std::mutex> guard(lock_);
    current = std::move(current_);
    if (!current && !pending_.empty()) {
      current = std::move(pending_.front());
      pending_.pop_front();
    }
    rest.swap(pending_);
  }
  received_.store(0, std::memory_order_relaxed);
  if (current) returnBlock(std::move(current), error);
  for (auto& block : rest) returnBlock(std::move(block), kBlockReleased);
}

void CHttpDlInfo::run() {
  int attempts = 0;
  // A spare connection opens its server connection while the task still
  // waits for the length; its first request then needs no connect.
  if (connectEarly_)
    session_->preconnect(target_.host, target_.port, timing_.timeouts.connectMs, [this] { return running(); });
  while (running()) {
    speed_.store(0, std::memory_order_relaxed);
    received_.store(0, std::memory_order_relaxed);
    bool probe = false;
    {
      std::unique_lock<std::mutex> guard(lock_);
      cv_.wait(guard, [this] { return !running() || !pending_.empty() || current_; });
      if (!running()) break;
      state_.store(kBusy, std::memory_order_release);
      const _dl_block_info* first = current_ ? current_.get() : pending_.front().get();
      probe = first->blockId == 0;
    }
    bool alive = probe ? doProbe(attempts) : doRun(attempts);
    if (!alive) {
      state_.store(kDead, std::memory_order_release);
      notifyOwner();
      break;
    }
    if (!running()) break;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!current_ && pending_.empty()) state_.store(kIdle, std::memory_order_release);
    }
    notifyOwner();
  }
}

bool CHttpDlInfo::doRun(int& attempts) {
  while (running()) {
    uint64_t start = 0, end = 0;
    uint32_t firstId = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!current_ && pending_.empty()) return true;
      const _dl_block_info* first = current_ ? current_.get() : pending_.front().get();
      const _dl_block_info* last = pending_.empty() ? current_.get() : pending_.back().get();
      start = first->offset;
      end = last->offset + last->length;
      firstId = first->blockId;
    }
    RunSink sink(*this, end - start);
    bool smallReads = getSpeedLimit() != kUnlimited;
    HttpResult result = session_->get(target_.url, start, end - start, smallReads, sink);
    if (!running()) return true;
    if (result.outcome == HttpOutcome::kNoConnection || (result.outcome == HttpOutcome::kNoAnswer && sink.error == 0)) {
      if (!retryAfterFailure(result, firstId, attempts)) return false;
      if (!holdsBlock()) return true;
      session_->closeConnection();
      pause(timing_.retryPauseMs);
      continue;
    }
    return finishRun(result, sink, attempts);
  }
  return true;
}

bool CHttpDlInfo::retryAfterFailure(const HttpResult& result, uint32_t firstId, int& attempts) {
  if (result.outcome == HttpOutcome::kNoConnection) {
    ELOG("GetHttpConnection Failed ThreadId[%d] TaskId[%d] BlockId[%d], [%s][%d]", Tid(), static_cast<int>(taskId_),
         static_cast<int>(firstId), target_.host.c_str(), static_cast<int>(target_.port));
    if (++attempts > kMaxAttempts) {
      returnAll(kBlockNoConnection);
      return false;
    }
    return true;
  }
  ELOG("CInternetException  TaskId[%d][%d]ThreadId[%d]ErrorCode[%d][%.128s]", static_cast<int>(taskId_),
       static_cast<int>(firstId), Tid(), result.curlCode, result.message.c_str());
  // A block whose allowance has run out goes back rather than being retried for ever.
  bool expired = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const _dl_block_info* first = current_ ? current_.get() : pending_.empty() ? nullptr : pending_.front().get();
    expired = first && platform::TickCount() - first->handoutTick > first->allowance;
  }
  if (expired) returnAll(kBlockTimeout);
  return true;
}

bool CHttpDlInfo::finishRun(const HttpResult& result, RunSink& sink, int& attempts) {
    if (sink.error == kBlockBadStatus || sink.error == kBlockBadLength) {
      returnAll(sink.error);
      return false;
    }
    if (sink.error == kBlockTimeout) {
      session_->closeConnection();
      returnAll(kBlockTimeout);
      return true;
    }
    if (result.outcome == HttpOutcome::kComplete || sink.cutShort) {
      if (sink.cutShort) session_->closeConnection();
      if (sink.completedAny) attempts = 0;
      // Anything still held (an answer shorter than announced) is fetched again.
      if (holdsBlock()) returnAll(kBlockShort);
      return true;
    }
    session_->closeConnection();
    uint32_t blockId = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (current_) blockId = current_->blockId;
      else if (!pending_.empty()) blockId = pending_.front()->blockId;
    }
    ELOG("接收数据时间超时。重新链接下载 ThreadId[%d] TaskId[%d] BlockId[%d], DownloadSize[%d]retsize[%d]", Tid(),
         static_cast<int>(taskId_), static_cast<int>(blockId), static_cast<int>(getRecvSize()),
         static_cast<int>(sink.contentLength()));
    if (sink.completedAny) attempts = 0;
    if (holdsBlock()) returnAll(kBlockShort);
    return true;
}

bool CHttpDlInfo::doProbe(int& attempts) {
  BlockPtr probe;
  {
    std::lock_guard<std::mutex> guard(lock_);
    probe = std::move(current_);
    if (!probe) {
      probe = std::move(pending_.front());
      pending_.pop_front();
    }
  }
  while (running()) {
    probe->offset = 0;
    probe->length = 0;
    probe->data.reset();
    ProbeSink sink(*this, std::move(probe));
    uint32_t ask = sink.probeAsk();
    HttpResult result = session_->get(target_.url, 0, ask, false, sink);
    if (sink.streaming) {
      // The probe went back with the length; what follows is the adopted run.
      if (!running()) return true;
      if (!sink.adopted()) {
        session_->closeConnection();
        return true;
      }
      return finishRun(result, *sink.stream(), attempts);
    }
    probe = sink.takeBlock();
    if (!running()) return true;
    uint32_t error = 0;
    bool retry = false;
    if (sink.error != 0) {
      error = sink.error;
    } else if (sink.headersOk) {
      if (sink.received != probe->length) {
        ELOG("获取文件长度是，接收数据大小错误。ThreadId[%d] TaskId[%d] BlockId[%d]", Tid(), static_cast<int>(taskId_), 0);
        error = kBlockShort;
      }
    } else if (result.outcome == HttpOutcome::kNoConnection) {
      ELOG("GetHttpConnection Failed ThreadId[%d] TaskId[%d] BlockId[%d], [%s][%d]", Tid(), static_cast<int>(taskId_), 0,
           target_.host.c_str(), static_cast<int>(target_.port));
      if (++attempts > kMaxAttempts) error = kBlockNoConnection;
      else retry = true;
    } else {
      ELOG("CInternetException  TaskId[%d][%d]ThreadId[%d]ErrorCode[%d][%.128s]", static_cast<int>(taskId_), 0, Tid(),
           result.curlCode, result.message.c_str());
      if (platform::TickCount() - probe->handoutTick > probe->allowance) error = kBlockTimeout;
      else retry = true;
    }
    if (retry) {
      session_->closeConnection();
      pause(timing_.retryPauseMs);
      continue;
    }
    if (error != 0) {
      probe->offset = 0;
      probe->length = 0;
      probe->data.reset();
    }
    if (result.outcome != HttpOutcome::kComplete) session_->closeConnection();
    returnBlock(std::move(probe), error);
    return error != kBlockBadStatus && error != kBlockBadLength && error != kBlockNoConnection;
  }
  return true;
}

bool CHttpDlInfo::adoptStream(std::vector<BlockPtr>& run) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (streamDecided_ || current_ || !pending_.empty() || run.empty()) return false;
    for (auto& block : run) pending_.push_back(std::move(block));
    run.clear();
    streamDecided_ = true;
  }
  cv_.notify_all();
  return true;
}

void CHttpDlInfo::declineStream() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    streamDecided_ = true;
  }
  cv_.notify_all();
}

}  // namespace engine
