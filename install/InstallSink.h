// How an installation reports to the status machine.
//
// The status machine lives on the UI thread. The installation calls these
// from its own worker thread, so an implementation must only hand the values
// over (post them to the UI thread's queue as WM_STATUS_INSTALL_PROGRESS and
// WM_STATUS_INSTALL_DONE) and never touch UI state directly. Calls arrive in
// order; PostInstallDone is the last call of one installation.
#pragma once

class IInstallSink {
 public:
  virtual ~IInstallSink() = default;

  // WM_STATUS_INSTALL_PROGRESS with wParam = percent (0..100), lParam 0.
  virtual void PostInstallProgress(int percent) = 0;
  // WM_STATUS_INSTALL_DONE with wParam 1 (ok) or 0 (failed), lParam 0.
  virtual void PostInstallDone(bool ok) = 0;
};
