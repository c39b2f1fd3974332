// The unpacking thread's messages posted to the UI thread's queue, as the
// status bar receives them: WM_STATUS_INSTALL_PROGRESS (wParam = percent)
// and WM_STATUS_INSTALL_DONE (wParam 1 or 0, lParam the InstallFailure).
#pragma once

#include "app/UiServices.h"
#include "install/InstallSink.h"
#include "workflow/WindowMessages.h"

class CQueuedInstallSink : public IInstallSink {
 public:
  explicit CQueuedInstallSink(app::IMessageQueue& queue) : queue_(queue) {}
  void PostInstallProgress(int percent) override { queue_.Post(WM_STATUS_INSTALL_PROGRESS, percent, 0); }
  void PostInstallDone(bool ok, InstallFailure why) override {
    queue_.Post(WM_STATUS_INSTALL_DONE, ok ? 1 : 0, static_cast<int>(why));
  }

 private:
  app::IMessageQueue& queue_;
};
