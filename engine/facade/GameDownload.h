// The program's one game download as the status machine drives it. The
// engine facade is the product's implementation; tests script the reports.
// All calls come on the UI thread.
#pragma once

#include <string>

#include "engine/P2SP.h"

class IGameDownload {
 public:
  virtual ~IGameDownload() = default;

  // Stores the game and creates and starts its engine task into `folder`
  // (resume false: a fresh download). True when the task was started.
  virtual bool StartGameDownload(const std::string& folder, int gameId, bool resume) = 0;
  // Fills `info` with the task's report; false when there is no task.
  virtual bool PollGameDownload(P2SP_TASK_INFO& info) = 0;
  // Stops the task and keeps its progress; false when none was started.
  virtual bool StopGameDownload() = 0;
  // Why the task does not get on or why it failed, as of the last poll
  // (kept after the task has ended; cleared by the next start).
  virtual const P2SP_TASK_CAUSE& GameDownloadCause() const = 0;
};
