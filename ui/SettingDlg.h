// The speed-settings window over its model (CSettingsModel): two check boxes,
// two edits and their red messages; its buttons post WM_SETTING_OK /
// WM_SETTING_CANCEL to the UI queue. Escape and a system close cancel.
#pragma once

#include "ui/Picture.h"
#include "ui/RgnDialog.h"

class CCommEditEx;
class CCommImgButton;
class CSettingsModel;
class EditionProfile;

namespace app {
class IMessageQueue;
}

class CSettingDlg : public CRgnDialog {
  Q_OBJECT
 public:
  CSettingDlg(QWidget* owner, CSettingsModel& model, app::IMessageQueue& queue,
              const EditionProfile& edition);

  bool Created() const { return created_; }
  // Ends the dialog for the flow (no cancel of its own).
  void CloseQuietly();
  void Refresh();

  CCommImgButton* OkButton() const { return ok_; }
  CCommImgButton* CancelButton() const { return cancel_; }
  CCommEditEx* DownEdit() const { return down_; }
  CCommEditEx* UpEdit() const { return up_; }

 protected:
  void DrawBackground(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyEditState(int focusEdit);

  CSettingsModel& model_;
  app::IMessageQueue& queue_;
  bool created_ = false;
  CImage background_, check_, okPicture_, cancelPicture_;
  CCommImgButton* ok_ = nullptr;
  CCommImgButton* cancel_ = nullptr;
  CCommEditEx* down_ = nullptr;
  CCommEditEx* up_ = nullptr;
  bool closingByFlow_ = false;
};
