/*
 * Turns each polled status of the bar, together with a clock value, into an action for the
 * console's automatic player, and maps the status it gives up in to an exit code. Step keeps the
 * last status and when it was entered. A status change clears pressed_, so each status gets at
 * most one press, while retries_ counts presses in TIMEOUT or ERROR over the whole run and is
 * never reset.
 */
#include "tools/auro-cli/AutoOperator.h"

#include "workflow/DownloadStatus.h"

AutoOperator::Action AutoOperator::Step(int status, uint64_t nowMs) {
  if (status != lastStatus_) {
    lastStatus_ = status;
    enteredMs_ = nowMs;
    pressed_ = false;
  }
  switch (status) {
    case DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR:
    case DOWNLOAD_STATUS_INSTALL_ERROR:
      return Action::kGiveUp;
    case DOWNLOAD_STATUS_READY:
    case DOWNLOAD_STATUS_PAUSE:
    case DOWNLOAD_STATUS_DOWNLOADED:
    case DOWNLOAD_STATUS_INSTALLED:
      if (!pressed_) {
        pressed_ = true;
        enteredMs_ = nowMs;
        return Action::kPress;
      }
      // Still here long after the press: the step keeps failing (a message
      // box told why); a player would give up too.
      return nowMs - enteredMs_ >= settings_.stuckMs ? Action::kGiveUp : Action::kNone;
    case DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT:
    case DOWNLOAD_STATUS_DOWNLOAD_ERROR: {
      // After a retry press, nothing more happens until the status changes.
      if (pressed_) return Action::kNone;
      if (retries_ >= settings_.maxRetries) return Action::kGiveUp;
      // With the default first pause of 2000, the retries wait 2000, 4000, 8000 ms and so on after
      // the status was entered. The shift is capped at 16 so that a large maxRetries cannot shift
      // past the width.
      const uint64_t pause = settings_.firstPauseMs << (retries_ < 16 ? retries_ : 16);
      if (nowMs - enteredMs_ < pause) return Action::kNone;
      pressed_ = true;
      ++retries_;
      return Action::kPress;
    }
    default:
      return Action::kNone;
  }
}

int AutoOperator::GiveUpCode(int status) {
  switch (status) {
    case DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR:
      return 3;
    case DOWNLOAD_STATUS_INSTALL_ERROR:
      return 5;
    case DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT:
    case DOWNLOAD_STATUS_DOWNLOAD_ERROR:
      return 4;
    default:
      // Any other status, such as READY stuck after its press, gives 6.
      return 6;
  }
}
