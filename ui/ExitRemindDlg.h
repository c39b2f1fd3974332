// The exit reminder's window over its model (CExitRemindModel): it draws the
// options, the speed edit and the red message; its buttons post
// WM_EXIT_REMIND_OK / WM_EXIT_REMIND_CANCEL to the UI queue. Escape and a
// system close mean cancel.
#pragma once

#include <functional>

#include "ui/Picture.h"
#include "ui/RgnDialog.h"

class CCommEditEx;
class CCommImgButton;
class CExitRemindModel;
class EditionProfile;

namespace app {
class IMessageQueue;
}

class CExitRemindDlg : public CRgnDialog {
  Q_OBJECT
 public:
  CExitRemindDlg(QWidget* owner, CExitRemindModel& model, app::IMessageQueue& queue,
                 const EditionProfile& edition);

  // False when a picture is missing (logged); the dialog must not be shown.
  bool Created() const { return created_; }
  // Ends the dialog for the flow (no cancel of its own).
  void CloseQuietly();
  // Escape or a system close.
  void OnDismiss(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }
  // The model changed from outside (confirm refused): draw again.
  void Refresh();

  CCommImgButton* OkButton() const { return ok_; }
  CCommImgButton* CancelButton() const { return cancel_; }
  CCommEditEx* SpeedEdit() const { return speed_; }

 protected:
  void DrawBackground(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyEditState(int focusEdit);

  CExitRemindModel& model_;
  bool created_ = false;
  CImage background_, radio_, check_, okPicture_, cancelPicture_;
  CCommImgButton* ok_ = nullptr;
  CCommImgButton* cancel_ = nullptr;
  CCommEditEx* speed_ = nullptr;
  std::function<void()> dismiss_;
  bool closingByFlow_ = false;
};
