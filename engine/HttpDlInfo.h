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
  uint32_t retryPauseMs = 1000;
  HttpTimeouts timeouts;
};

class CHttpDlInfo : public CDlInfo, public CMyThread {
 public:
  static constexpr int kMaxAttempts = 5;

  CHttpDlInfo(ConnectionTarget target, BlockQueue* finished, CSignal* wake, uint32_t taskId, WorkerTiming timing);
  ~CHttpDlInfo() override;

  // Asks the worker to open its server connection as soon as it starts,
  // before it is given any block (call before InitDlInfo). A failed attempt
  // only means the first request connects itself.
  void connectEarly() { connectEarly_ = true; }

  int InitDlInfo() override;
  void release() override;
  int getType() const override { return kSourceHttp; }

  void run() override;
  bool adoptStream(std::vector<BlockPtr>& run) override;
  void declineStream() override;

 protected:
  void onStopRequested() override;

 private:
  class RunSink;
  class ProbeSink;

  // Each returns false when the connection is dead afterwards.
  bool doRun(int& attempts);
  bool doProbe(int& attempts);
  // After a request of a run: hands back what is left and says whether the
  // connection lives on.
  bool finishRun(const HttpResult& result, RunSink& sink, int& attempts);
  // A request that got no answer: logs, counts and gives up on exhausted
  // attempts (false: the connection is dead).
  bool retryAfterFailure(const HttpResult& result, uint32_t firstId, int& attempts);
  // Hands back the current block with `error` and the rest of the run unread.
  void returnAll(uint32_t error);
  // Waits `ms` or until stopped.
  void pause(uint32_t ms);

  ConnectionTarget target_;
  WorkerTiming timing_;
  std::unique_ptr<CHttpSession> session_;
  bool streamDecided_ = false;  // guarded by lock_
  bool connectEarly_ = false;   // set before the worker starts
};

}  // namespace engine
