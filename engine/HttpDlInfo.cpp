#include "engine/HttpDlInfo.h"

#include <curl/curl.h>

#include <algorithm>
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

// Answers that may change by waiting.
bool IsBusyStatus(long status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

uint32_t RetryAfterMs(const HttpHead& head) {
  if (head.retryAfterSeconds < 0) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(head.retryAfterSeconds, 3600) * 1000);
}

// The probe's Content-Range: "bytes first-last/total" or "bytes */total"; a
// total of "*" is of no use to the probe.
struct ProbeRange {
  bool unsatisfied = false;
  uint64_t first = 0, last = 0, total = 0;
};

bool ParseProbeRange(const std::string& text, ProbeRange& out) {
  ContentRange range;
  if (!ParseContentRange(text, range) || !range.totalKnown) return false;
  out.unsatisfied = range.unsatisfied;
  out.first = range.first;
  out.last = range.last;
  out.total = range.total;
  return true;
}
}  // namespace

uint32_t RetryPause(const WorkerTiming& timing, uint32_t tries, uint32_t retryAfterMs) {
  uint32_t longest = std::max(timing.backoffMaxMs, timing.retryPauseMs);
  if (retryAfterMs > 0) return std::min(retryAfterMs, longest);
  uint64_t pause = std::max<uint32_t>(1, timing.retryPauseMs);
  for (uint32_t i = 1; i < tries && pause < longest; ++i) pause *= 2;
  return static_cast<uint32_t>(std::min<uint64_t>(pause, longest));
}

bool IsPermanentFailure(int curlCode) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
      return true;
    default:
      return false;
  }
}

// Receives the bytes of one ranged request into the run's blocks.
class CHttpDlInfo::RunSink final : public HttpSink {
 public:
  // `start`: the run's first byte; `fileSize`: the file's length as the
  // task knows it.
  RunSink(CHttpDlInfo& owner, uint64_t start, uint64_t runLength, uint64_t fileSize)
      : owner_(owner), start_(start), runLength_(runLength), fileSize_(fileSize) {
    windowTick_ = platform::TickCount();
    owner.requestTick_.store(windowTick_, std::memory_order_relaxed);
    epoch_ = owner.limitEpoch();
  }

  bool onHead(const HttpHead& head) override {
    retryAfterMs = RetryAfterMs(head);
    if (head.status == 206 && !rangeMatches(head)) return false;
    if (head.status == 200 && !validator.empty() && !head.validator.empty() && head.validator != validator) {
      // If-Range did not hold: the whole file came back because it changed.
      ELOG("TaskId[%d] the origin's validator changed", static_cast<int>(owner_.taskId_));
      owner_.noteStatus(head.status);
      owner_.noteFailure("the file changed on the origin");
      error = kBlockChanged;
      return false;
    }
    if (head.encoded && (head.status == 200 || head.status == 206)) {
      owner_.noteStatus(head.status);
      owner_.noteFailure("the origin sent the file encoded");
      error = kBlockRefused;
      return false;
    }
    return onHeaders(head.status, head.contentLength);
  }

  bool onHeaders(long status, int64_t contentLength) override {
    uint32_t blockId = currentId();
    owner_.noteStatus(status);
    if (status != 200 && status != 206) {
      ELOG("QueryInfoStatusCode Failed ThreadId[%d] TaskId[%d] BlockId[%d] Code[%d]", Tid(),
           static_cast<int>(owner_.taskId_), static_cast<int>(blockId), static_cast<int>(status));
      error = IsBusyStatus(status) ? kBlockRetryLater : kBlockBadStatus;
      return false;
    }
    if (status == 200 && (start_ != 0 || static_cast<uint64_t>(contentLength) != runLength_) &&
        (contentLength < 0 || static_cast<uint64_t>(contentLength) == fileSize_)) {
      if (acceptWhole && contentLength >= 0 && start_ + runLength_ <= static_cast<uint64_t>(contentLength)) {
        // The whole file from its first byte: what lies before the run is
        // passed over.
        skip_ = start_;
        contentLength_ = contentLength;
        return true;
      }
      ELOG("TaskId[%d] the origin ignores ranges BlockId[%d]", static_cast<int>(owner_.taskId_),
           static_cast<int>(blockId));
      error = kBlockNoRanges;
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
    if (skip_ > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(skip_, length));
      skip_ -= n;
      data += n;
      length -= n;
      FetchedBytes().fetch_add(n, std::memory_order_relaxed);
      if (length == 0) return owner_.running() && checkAllowance();
    }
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
      // The allowance counts time without bytes, so that a slow but steady
      // link (a low limit) still finishes its blocks.
      block->handoutTick = platform::TickCount();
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
  uint32_t retryAfterMs = 0;
  std::string validator;  // sent as If-Range
  bool acceptWhole = false;  // a 200 with the whole file is taken (the origin ignores ranges)
  bool cutShort = false;
  bool completedAny = false;
  uint64_t received() const { return received_; }
  int64_t contentLength() const { return contentLength_; }

 private:
  // A ranged answer must say it holds exactly the bytes asked for, of a file
  // of the length known.
  bool rangeMatches(const HttpHead& head) {
    const ContentRange& range = head.contentRange;
    if (head.contentRangeValid && range.totalKnown && fileSize_ != 0 && range.total != fileSize_) {
      ELOG("TaskId[%d] Content-Range total[%lld] differs from the file size[%lld]", static_cast<int>(owner_.taskId_),
           static_cast<long long>(range.total), static_cast<long long>(fileSize_));
      owner_.noteFailure("the file changed on the origin (its length differs)");
      error = kBlockChanged;
      return false;
    }
    if (!head.contentRangeValid || range.first != start_ || range.last != start_ + runLength_ - 1) {
      ELOG("TaskId[%d] Content-Range mismatch BlockId[%d] asked[%lld-%lld]", static_cast<int>(owner_.taskId_),
           static_cast<int>(currentId()), static_cast<long long>(start_),
           static_cast<long long>(start_ + runLength_ - 1));
      owner_.noteFailure("the origin answered other bytes than asked (Content-Range)");
      error = kBlockBadRange;
      return false;
    }
    return true;
  }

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
  uint64_t start_;
  uint64_t skip_ = 0;
  uint64_t runLength_;
  uint64_t fileSize_;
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

  bool onHead(const HttpHead& head) override {
    retryAfterMs = RetryAfterMs(head);
    validator = head.validator;
    if (head.encoded && head.status == 200) {
      owner_.noteStatus(head.status);
      owner_.noteFailure("the origin sent the file encoded");
      error = kBlockRefused;
      return false;
    }
    return onHeaders(head.status, head.contentLength);
  }

  bool onHeaders(long status, int64_t contentLength) override {
    owner_.noteStatus(status);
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
        // No length (a chunked or made-up answer): the body is handed back
        // in blocks as it comes, the last one marked; one connection only.
        headersOk = true;
        lengthUnknown = true;
        block_->offset = 0;
        block_->length = 0;
        block_->lengthUnknown = true;
        block_->validator = validator;
        owner_.returnBlock(std::move(block_), kBlockOk);
        return true;
      }
      total = carried = static_cast<uint64_t>(contentLength);
    } else {
      return badStatus(status);
    }
    headersOk = true;
    block_->validator = validator;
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
      stream_ = std::make_unique<RunSink>(owner_, 0, carried, total);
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
    if (lengthUnknown) return onPiece(data, length);
    size_t n = std::min<size_t>(length, block_->length - received);
    if (n > 0) std::memcpy(block_->data.get() + received, data, n);
    block_->handoutTick = platform::TickCount();
    received += n;
    FetchedBytes().fetch_add(n, std::memory_order_relaxed);
    return onProgress();
  }

  bool onProgress() override {
    if (!owner_.running()) return false;
    if (streaming) return !decided_ || stream_->onProgress();
    if (lengthUnknown) {
      if (piece_ && platform::TickCount() - piece_->handoutTick > piece_->allowance) {
        error = kBlockTimeout;
        return false;
      }
      return true;
    }
    if (headersOk && platform::TickCount() - block_->handoutTick > block_->allowance) {
      ELOG("接收数据时间超时。重新链接下载 ThreadId[%d] TaskId[%d] BlockId[%d]", Tid(), static_cast<int>(owner_.taskId_), 0);
      error = kBlockTimeout;
      return false;
    }
    return true;
  }

  // The probe block while it has not been returned.
  BlockPtr takeBlock() { return std::move(block_); }
  // An answer without length: its last (partial, maybe empty) piece.
  BlockPtr takePiece() {
    if (!piece_) piece_ = newPiece();
    return std::move(piece_);
  }
  bool badStatus(long status) {
    ELOG("QueryInfoStatusCode Failed ThreadId[%d] TaskId[%d] BlockId[%d] Code[%d]", Tid(),
         static_cast<int>(owner_.taskId_), 0, static_cast<int>(status));
    error = IsBusyStatus(status) ? kBlockRetryLater : kBlockBadStatus;
    return false;
  }
  RunSink* stream() { return stream_.get(); }
  uint32_t probeAsk() const { return block_ ? block_->probeAsk : 0; }
  bool adopted() const { return adopted_; }

  uint32_t error = 0;
  uint32_t retryAfterMs = 0;
  std::string validator;
  bool headersOk = false;
  bool lengthUnknown = false;
  bool streaming = false;
  size_t received = 0;

 private:
  BlockPtr newPiece() {
    auto piece = std::make_unique<_dl_block_info>();
    piece->taskId = owner_.taskId_;
    piece->blockId = nextId_++;
    piece->offset = streamed_;
    piece->sourceType = kSourceHttp;
    piece->handoutTick = platform::TickCount();
    piece->allowance = owner_.timing_.blockAllowanceMs;
    piece->data = AllocateBlockBuffer(kBlockSize);
    return piece;
  }

  bool onPiece(const uint8_t* data, size_t length) {
    while (length > 0) {
      if (!piece_) piece_ = newPiece();
      if (!piece_->data) return false;
      size_t n = std::min<size_t>(length, kBlockSize - piece_->length);
      std::memcpy(piece_->data.get() + piece_->length, data, n);
      piece_->handoutTick = platform::TickCount();
      piece_->length += static_cast<uint32_t>(n);
      streamed_ += n;
      data += n;
      length -= n;
      FetchedBytes().fetch_add(n, std::memory_order_relaxed);
      owner_.received_.store(piece_->length, std::memory_order_relaxed);
      if (piece_->length == kBlockSize) {
        owner_.returnBlock(std::move(piece_), kBlockOk);
        owner_.finished_->waitBelow(kMaxQueuedBlocks, [this] { return !owner_.running(); });
      }
    }
    return owner_.running();
  }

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
  BlockPtr piece_;
  uint32_t nextId_ = 1;
  uint64_t streamed_ = 0;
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

void CHttpDlInfo::returnAll(uint32_t error, uint32_t retryAfterMs) {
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
  if (current) {
    current->retryAfterMs = retryAfterMs;
    returnBlock(std::move(current), error);
  }
  for (auto& block : rest) returnBlock(std::move(block), kBlockReleased);
}

void CHttpDlInfo::run() {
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
    bool alive = probe ? doProbe() : doRun();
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

bool CHttpDlInfo::doRun() {
  while (running()) {
    uint64_t start = 0, end = 0, fileSize = 0;
    uint32_t firstId = 0;
    std::string validator;
    bool acceptWhole = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!current_ && pending_.empty()) return true;
      const _dl_block_info* first = current_ ? current_.get() : pending_.front().get();
      const _dl_block_info* last = pending_.empty() ? current_.get() : pending_.back().get();
      start = first->offset;
      end = last->offset + last->length;
      firstId = first->blockId;
      fileSize = first->fileSize;
      acceptWhole = first->acceptWhole;
      validator = validator_;
    }
    session_->setValidator(validator);
    RunSink sink(*this, start, end - start, fileSize);
    sink.validator = validator;
    sink.acceptWhole = acceptWhole;
    bool smallReads = getSpeedLimit() != kUnlimited;
    HttpResult result = session_->get(target_.url, start, end - start, smallReads, sink);
    if (!running()) return true;
    if (result.outcome == HttpOutcome::kNoConnection || (result.outcome == HttpOutcome::kNoAnswer && sink.error == 0)) {
      uint32_t error = onNoAnswer(result, firstId);
      if (error != 0) {
        returnAll(error);
        return false;
      }
      if (!holdsBlock()) return true;
      restampCurrent();
      continue;
    }
    outageSince_ = 0;
    return finishRun(result, sink);
  }
  return true;
}

void CHttpDlInfo::noteStatus(long status) {
  cause_.httpStatus = static_cast<int32_t>(status);
  if (status >= 300) cause_.text = "HTTP status " + std::to_string(status);
}

void CHttpDlInfo::noteFailure(const std::string& text) { cause_.text = text; }

void CHttpDlInfo::noteTransport(const HttpResult& result) {
  cause_.transportError = result.curlCode;
  cause_.text = result.message;
}

uint32_t CHttpDlInfo::onNoAnswer(const HttpResult& result, uint32_t blockId) {
  noteTransport(result);
  if (result.outcome == HttpOutcome::kNoConnection) {
    ELOG("GetHttpConnection Failed ThreadId[%d] TaskId[%d] BlockId[%d], [%s][%d]", Tid(), static_cast<int>(taskId_),
         static_cast<int>(blockId), target_.host.c_str(), static_cast<int>(target_.port));
  } else {
    ELOG("CInternetException  TaskId[%d][%d]ThreadId[%d]ErrorCode[%d][%.128s]", static_cast<int>(taskId_),
         static_cast<int>(blockId), Tid(), result.curlCode, result.message.c_str());
  }
  // Waiting cannot mend an untrusted certificate, a redirect loop or an
  // answer that is not HTTP.
  if (IsPermanentFailure(result.curlCode)) return kBlockRefused;
  session_->closeConnection();
  // The origin is away: retried with growing pauses until the outage window
  // has passed without any answer.
  uint32_t now = platform::TickCount();
  if (outageSince_ == 0) {
    outageSince_ = now ? now : 1;
    outagePauseMs_ = std::max<uint32_t>(1, timing_.retryPauseMs);
  } else {
    outagePauseMs_ = std::min<uint32_t>(outagePauseMs_ * 2, std::max(timing_.backoffMaxMs, timing_.retryPauseMs));
  }
  if (now - outageSince_ >= timing_.outageWindowMs) {
    outageSince_ = 0;
    return kBlockNoConnection;
  }
  pause(outagePauseMs_);
  return 0;
}

void CHttpDlInfo::restampCurrent() {
  // Time spent waiting for the origin is not the block's fault.
  std::lock_guard<std::mutex> guard(lock_);
  if (current_) current_->handoutTick = platform::TickCount();
}

bool CHttpDlInfo::finishRun(const HttpResult& result, RunSink& sink) {
  if (sink.error == kBlockBadStatus || sink.error == kBlockBadLength || sink.error == kBlockRefused) {
    returnAll(sink.error);
    return false;
  }
  if (sink.error == kBlockRetryLater || sink.error == kBlockBadRange || sink.error == kBlockChanged ||
      sink.error == kBlockNoRanges || sink.error == kBlockTimeout) {
    session_->closeConnection();
    returnAll(sink.error, sink.retryAfterMs);
    return true;
  }
  if (result.outcome == HttpOutcome::kComplete || sink.cutShort) {
    if (sink.cutShort) session_->closeConnection();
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
  if (holdsBlock()) returnAll(kBlockShort);
  return true;
}

bool CHttpDlInfo::doProbe() {
  BlockPtr probe;
  {
    std::lock_guard<std::mutex> guard(lock_);
    probe = std::move(current_);
    if (!probe) {
      probe = std::move(pending_.front());
      pending_.pop_front();
    }
  }
  uint32_t busyAnswers = 0;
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
      return finishRun(result, *sink.stream());
    }
    if (sink.lengthUnknown) {
      if (!running()) return true;
      // The end of the answer is the end of the file; anything else breaks it.
      BlockPtr last = sink.takePiece();
      last->streamEnd = true;
      uint32_t error = result.outcome == HttpOutcome::kComplete ? kBlockOk : kBlockShort;
      if (error != kBlockOk) session_->closeConnection();
      returnBlock(std::move(last), error);
      return true;
    }
    probe = sink.takeBlock();
    if (!running()) return true;
    uint32_t error = 0;
    if (sink.error == kBlockRetryLater && ++busyAnswers < std::max<uint32_t>(1, timing_.maxTries)) {
      // A busy origin: asked again after its Retry-After or a growing pause.
      session_->closeConnection();
      pause(RetryPause(timing_, busyAnswers, sink.retryAfterMs));
      continue;
    }
    if (sink.error != 0) {
      error = sink.error == kBlockRetryLater ? kBlockBadStatus : sink.error;
    } else if (sink.headersOk) {
      outageSince_ = 0;
      if (sink.received != probe->length) {
        ELOG("获取文件长度是，接收数据大小错误。ThreadId[%d] TaskId[%d] BlockId[%d]", Tid(), static_cast<int>(taskId_), 0);
        error = kBlockShort;
      }
    } else {
      error = onNoAnswer(result, 0);
      if (error == 0) {
        probe->handoutTick = platform::TickCount();
        continue;
      }
    }
    if (error != 0) {
      probe->offset = 0;
      probe->length = 0;
      probe->data.reset();
    }
    if (result.outcome != HttpOutcome::kComplete) session_->closeConnection();
    returnBlock(std::move(probe), error);
    return error != kBlockBadStatus && error != kBlockBadLength && error != kBlockNoConnection &&
           error != kBlockRefused;
  }
  return true;
}

void CHttpDlInfo::setValidator(const std::string& validator) {
  std::lock_guard<std::mutex> guard(lock_);
  validator_ = validator;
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
