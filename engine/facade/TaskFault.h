// Why an engine task failed, in the player's words: one cause line beside
// the status text ("下载失败！" stays as it is). The engine's result code
// alone says little ("no connection"); the task's last HTTP status and
// transport error say what happened.
#pragma once

#include <cstdint>
#include <string>

#include "engine/P2SP.h"

struct TaskFault {
  uint32_t resultCode = 0;     // P2SP_RESULT_* of the ended task
  int httpStatus = 0;          // last HTTP status the task saw, 0 when none
  int transportCode = 0;       // last transport (libcurl) error code, 0 when none
  std::string transportText;   // its detail, e.g. "self-signed certificate"
};

// The cause in the chosen language, e.g. "服务器回答 HTTP 404" or "连接被拒绝";
// the transport's view first, then the HTTP status, then the result code.
std::string TaskFaultCause(const TaskFault& fault);

// The fault of a task that ended with `resultCode`, as the engine tells its
// cause (last HTTP status, transport error and its words).
TaskFault TaskFaultOf(uint32_t resultCode, const P2SP_TASK_CAUSE& cause);
