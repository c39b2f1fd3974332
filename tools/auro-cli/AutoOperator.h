// Presses the operate button for the player of the console: once in READY,
// PAUSE, DOWNLOADED and INSTALLED; in DOWNLOAD_TIMEOUT and DOWNLOAD_ERROR a
// bounded number of times with a growing pause; and it gives up where a
// player would have nothing left to try.
#pragma once

#include <cstdint>
#include <string>

struct AutoOperatorSettings {
  int maxRetries = 5;            // presses in TIMEOUT/ERROR before giving up
  uint64_t firstPauseMs = 2000;  // pause before the first retry; doubles each time
  uint64_t stuckMs = 30000;      // a press that changes nothing for this long: give up
};

class AutoOperator {
 public:
  enum class Action { kNone, kPress, kGiveUp };

  explicit AutoOperator(AutoOperatorSettings settings) : settings_(settings) {}

  // Looks at the status at `nowMs` and says what to do.
  Action Step(int status, uint64_t nowMs);

  int Retries() const { return retries_; }
  // Exit code for giving up in `status`.
  static int GiveUpCode(int status);

 private:
  AutoOperatorSettings settings_;
  int lastStatus_ = -1;
  uint64_t enteredMs_ = 0;
  bool pressed_ = false;
  int retries_ = 0;
};
