// Source of local time for the application log; tests give their own.
#pragma once

#include <ctime>
#include <functional>

struct LogClock {
  // Fills `out` with the local time; false when it is not available.
  std::function<bool(std::tm& out)> localTime;

  static LogClock System();
};
