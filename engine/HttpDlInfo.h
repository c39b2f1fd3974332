// An HTTP connection of a task with its worker thread: requests its run of
// blocks with one ranged GET, fills each block as the bytes arrive, throttles
// itself to its rate limit, abandons a block after its time allowance and
// returns every block with its error code.
#pragma once

#include <memory>
#include <string>

#include "engine/DlInfo.h"
#include "engine/HttpSession.h"
#include "engine/MyThread.h"

namespace engine {

struct ConnectionTarget {
  std::string url;   // scheme://host:port/path
  std::string host;
  uint16_t port = 80;
};

struct WorkerTiming {
  uint32_t blockAllowanceMs = 60000;
  uint32_t retryPauseMs = 1000;    // first pause after a failure; doubles on every further one
  uint32_t backoffMaxMs = 30000;   // the longest pause
  uint32_t outageWindowMs = 300000;  // no answer at all for this long: the connection gives up
  uint32_t maxTries = 5;           // answers "busy, come back later" taken for the length probe
  HttpTimeouts timeouts;
};

// The pause before try `tries` + 1 (1-based count of failures so far): the
// origin's Retry-After when it gave one (capped at the longest pause), else
// the first pause doubled per earlier failure, capped.
uint32_t RetryPause(const WorkerTiming& timing, uint32_t tries, uint32_t retryAfterMs);

// True for transport failures that waiting does not mend (an untrusted
// certificate, a redirect loop, an answer that is not HTTP, ...).
bool IsPermanentFailure(int curlCode);

class CHttpDlInfo : public CDlInfo, public CMyThread {
 public:
  CHttpDlInfo(ConnectionTarget target, BlockQueue* finished, CSignal* wake, uint32_t taskId, WorkerTiming timing);
  ~CHttpDlInfo() override;

  // Asks the worker to open its server connection as soon as it starts,
  // before it is given any block (call before InitDlInfo). A failed attempt
  // only means the first request connects itself.
  void connectEarly() { connectEarly_ = true; }

  int InitDlInfo() override;
  void release() override;
  void askToStop() override { requestStop(); }
  int getType() const override { return kSourceHttp; }
  void setValidator(const std::string& validator) override;

  void run() override;
  bool adoptStream(std::vector<BlockPtr>& run) override;
  void declineStream() override;

 protected:
  void onStopRequested() override;

 private:
  class RunSink;
  class ProbeSink;

  // Each returns false when the connection is dead afterwards.
  bool doRun();
  bool doProbe();
  // After a request of a run: hands back what is left and says whether the
  // connection lives on.
  bool finishRun(const HttpResult& result, RunSink& sink);
  // A request that got no answer at all: logs it and waits out an outage with
  // growing pauses. 0 to try again, else the error that ends the connection
  // (a permanent failure, or the outage window has passed).
  uint32_t onNoAnswer(const HttpResult& result, uint32_t blockId);
  // The current block's allowance starts again (after waiting for the origin).
  void restampCurrent();
  // Hands back the current block with `error` and the rest of the run unread.
  void returnAll(uint32_t error, uint32_t retryAfterMs = 0);
  // Keep what the connection met for the task's cause (worker thread).
  void noteStatus(long status);
  void noteTransport(const HttpResult& result);
  void noteFailure(const std::string& text);
  // Waits `ms` or until stopped.
  void pause(uint32_t ms);

  ConnectionTarget target_;
  WorkerTiming timing_;
  std::unique_ptr<CHttpSession> session_;
  bool streamDecided_ = false;  // guarded by lock_
  std::string validator_;       // guarded by lock_
  bool connectEarly_ = false;   // set before the worker starts
  uint32_t outageSince_ = 0;    // worker: tick of the first failure without answer (0 = none)
  uint32_t outagePauseMs_ = 0;
};

}  // namespace engine
