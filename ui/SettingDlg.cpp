/*
 * Builds the speed-settings dialog over a CSettingsModel, which holds the state. Edits write their
 * text back through OnEdited, and clicks on the painted area go to the model's Click.
 * ApplyEditState copies the model's texts and enabled flags back into the edits. A close only goes
 * through after CloseQuietly; Escape and any other close post WM_SETTING_CANCEL so the flow
 * decides.
 */
#include "ui/SettingDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/EditionProfile.h"
#include "app/UiServices.h"
#include "log/LogManager.h"
#include "ui/CommEditEx.h"
#include "ui/CommImgButton.h"
#include "ui/DialogPainting.h"
#include "workflow/SettingsModel.h"
#include "workflow/WindowMessages.h"

CSettingDlg::CSettingDlg(QWidget* owner, CSettingsModel& model, app::IMessageQueue& queue,
                         const EditionProfile& edition)
    : CRgnDialog(owner, Qt::Dialog), model_(model), queue_(queue) {
  PrepareOptionDialog(*this, edition);
  // On a failed picture or button step the constructor returns with created_ false and both edits
  // null; the owner checks Created() and deletes the dialog.
  if (!LoadPngResource(background_, 155)) {
    AppLog("Load setting_dlg_bk.png [FAILED]!");
    return;
  }
  LoadBitmapResource(check_, 142);
  LoadBitmapResource(okPicture_, 156);
  LoadBitmapResource(cancelPicture_, 143);
  if (!MakeDialogButtons(*this, queue, okPicture_, WM_SETTING_OK, cancelPicture_,
                         WM_SETTING_CANCEL, ok_, cancel_)) {
    return;
  }
  down_ = new CCommEditEx(this, CSettingsModel::kDownEditId);
  up_ = new CCommEditEx(this, CSettingsModel::kUpEditId);
  for (CCommEditEx* edit : {down_, up_}) StyleSpeedEdit(*edit, edition.Font());
  down_->SetText(model_.Down().text);
  up_->SetText(model_.Up().text);
  down_->OnEdited([this](const std::string& text) { model_.SetDownText(text); });
  up_->OnEdited([this](const std::string& text) { model_.SetUpText(text); });
  down_->setGeometry(137, 66, 55, 18);
  up_->setGeometry(137, 92, 55, 18);
  setFixedSize(407, 193);
  // Passing 0 syncs the edits with the model; focus moves only when the argument equals one of the
  // edit ids.
  ApplyEditState(0);
  created_ = true;
}

void CSettingDlg::ApplyEditState(int focusEdit) {
  // The texts are reloaded as well as the enabled flags, so whatever Click changed in the model
  // shows in the edits.
  down_->SetText(model_.Down().text);
  up_->SetText(model_.Up().text);
  down_->SetEditEnabled(model_.Down().EditEnabled());
  up_->SetEditEnabled(model_.Up().EditEnabled());
  if (focusEdit == CSettingsModel::kDownEditId) down_->FocusAtEnd();
  if (focusEdit == CSettingsModel::kUpEditId) up_->FocusAtEnd();
}

void CSettingDlg::Refresh() { update(); }

void CSettingDlg::CloseQuietly() {
  closingByFlow_ = true;
  close();
}

void CSettingDlg::DrawBackground(QPainter& p) {
  FillDialogFace(p, rect());
  background_.Draw(p, QPoint(0, 0));
  // The check picture is a strip; the model's use flag selects which half is drawn.
  DrawStripHalf(p, check_, QPoint(16, 68), model_.Down().use);
  DrawStripHalf(p, check_, QPoint(16, 96), model_.Up().use);
  p.setFont(font());
  DrawLabel(p, 17, 42, QStringLiteral("速度设置"), kDialogTextColour);
  DrawLabel(p, 32, 69, QStringLiteral("下载速度限制："), kDialogTextColour);
  DrawLabel(p, 206, 69, QStringLiteral("KB/s"), kDialogTextColour);
  DrawLabel(p, 32, 96, QStringLiteral("上传速度限制："), kDialogTextColour);
  DrawLabel(p, 206, 96, QStringLiteral("KB/s"), kDialogTextColour);
  // An empty error string draws nothing, so the red messages appear only while the model holds
  // one.
  DrawLabel(p, 236, 69, QString::fromStdString(model_.Down().error), kDialogRed);
  DrawLabel(p, 236, 96, QString::fromStdString(model_.Up().error), kDialogRed);
}

void CSettingDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint at = event->position().toPoint();
    const DialogClick click = model_.Click(at.x(), at.y());
    // The edits are resynced and the dialog repainted only when the model reports a change. The
    // base handler still runs afterwards, so the drag strip keeps working.
    if (click.redraw) {
      ApplyEditState(click.focusEdit);
      update();
    }
  }
  CRgnDialog::mousePressEvent(event);
}

void CSettingDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    queue_.Post(WM_SETTING_CANCEL, 0, 0);
    return;
  }
  // Enter is swallowed so QDialog's default-button handling cannot close the dialog behind the
  // flow's back.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  CRgnDialog::keyPressEvent(event);
}

void CSettingDlg::closeEvent(QCloseEvent* event) {
  // closingByFlow_ is set only by CloseQuietly; any other close is refused and turned into a
  // cancel request.
  if (!closingByFlow_) {
    event->ignore();
    queue_.Post(WM_SETTING_CANCEL, 0, 0);
    return;
  }
  CRgnDialog::closeEvent(event);
}
