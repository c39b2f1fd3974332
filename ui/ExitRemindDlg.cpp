/*
 * Builds the exit reminder window from packaged pictures and paints its options from the model's
 * state. Mouse presses go to CExitRemindModel::Click, whose result decides whether to redraw and
 * which edit to focus. The speed edit writes each user edit straight back to the model. Escape and
 * a system close go to the dismiss callback, and only CloseQuietly lets a close through.
 */
#include "ui/ExitRemindDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/EditionProfile.h"
#include "app/UiServices.h"
#include "log/LogManager.h"
#include "ui/CommEditEx.h"
#include "ui/CommImgButton.h"
#include "ui/DialogPainting.h"
#include "workflow/ExitRemindModel.h"
#include "workflow/WindowMessages.h"

CExitRemindDlg::CExitRemindDlg(QWidget* owner, CExitRemindModel& model, app::IMessageQueue& queue,
                               const EditionProfile& edition)
    : CRgnDialog(owner, Qt::Dialog), model_(model) {
  PrepareOptionDialog(*this, edition);
  // Each early return leaves created_ false and the window only partly built, so callers must
  // check Created before showing it.
  if (!LoadPngResource(background_, 140)) {
    AppLog("Load exit_remind_dlg_bk.png [FAILED]!");
    return;
  }
  LoadBitmapResource(radio_, 141);
  LoadBitmapResource(check_, 142);
  LoadBitmapResource(okPicture_, 144);
  LoadBitmapResource(cancelPicture_, 143);
  if (!MakeDialogButtons(*this, queue, okPicture_, WM_EXIT_REMIND_OK, cancelPicture_,
                         WM_EXIT_REMIND_CANCEL, ok_, cancel_)) {
    return;
  }
  speed_ = new CCommEditEx(this, CExitRemindModel::kSpeedEditId);
  StyleSpeedEdit(*speed_, edition.Font());
  speed_->SetText(model_.SpeedText());
  speed_->OnEdited([this](const std::string& text) { model_.SetSpeedText(text); });
  speed_->setGeometry(179, 74, 55, 18);
  setFixedSize(407, 193);
  // Focus is given only while the model allows editing; 0 means focus nothing.
  ApplyEditState(model_.EditEnabled() ? CExitRemindModel::kSpeedEditId : 0);
  created_ = true;
}

void CExitRemindDlg::ApplyEditState(int focusEdit) {
  // Enables or disables both the frame and the inner edit from the model; focus moves only when
  // the caller asks for it.
  speed_->SetEditEnabled(model_.EditEnabled());
  if (focusEdit == CExitRemindModel::kSpeedEditId) speed_->FocusAtEnd();
}

void CExitRemindDlg::Refresh() { update(); }

void CExitRemindDlg::CloseQuietly() {
  closingByFlow_ = true;
  close();
}

void CExitRemindDlg::DrawBackground(QPainter& p) {
  FillDialogFace(p, rect());
  background_.Draw(p, QPoint(0, 0));
  // The two radios always get opposite halves of the strip, swapped by ExitDirectly.
  DrawStripHalf(p, radio_, QPoint(13, 75), !model_.ExitDirectly());
  DrawStripHalf(p, radio_, QPoint(13, 102), model_.ExitDirectly());
  DrawStripHalf(p, check_, QPoint(13, 160), model_.ResumeAtStartup());
  p.setFont(font());
  DrawLabel(p, 13, 50, QStringLiteral("您的下载未完成："), kDialogTextColour);
  DrawLabel(p, 30, 78, QStringLiteral("我还要上网，请低速下载："), kDialogTextColour);
  DrawLabel(p, 239, 77, QStringLiteral("KB/s"), kDialogTextColour);
  DrawLabel(p, 30, 105, QStringLiteral("直接退出"), kDialogTextColour);
  DrawLabel(p, 28, 160, QStringLiteral("系统启动时自动继续下载"), kDialogTextColour);
  // The red message sits to the right of the KB/s label, and only while the model has one.
  if (!model_.ErrorText().empty()) {
    DrawLabel(p, 270, 77, QString::fromStdString(model_.ErrorText()), kDialogRed);
  }
}

void CExitRemindDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint at = event->position().toPoint();
    const DialogClick click = model_.Click(at.x(), at.y());
    // Only a click that the model reports as a change re-applies the edit state and repaints.
    if (click.redraw) {
      ApplyEditState(click.focusEdit);
      update();
    }
  }
  // The press always goes on to CRgnDialog as well, whether or not the model used it.
  CRgnDialog::mousePressEvent(event);
}

void CExitRemindDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape is not passed to the base; the dismiss callback decides what happens.
    if (dismiss_) dismiss_();
    return;
  }
  // Return and Enter are dropped here and never reach the base.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  CRgnDialog::keyPressEvent(event);
}

void CExitRemindDlg::closeEvent(QCloseEvent* event) {
  if (!closingByFlow_) {
    // A system close means cancel: the flow closes the window itself.
    event->ignore();
    if (dismiss_) dismiss_();
    return;
  }
  CRgnDialog::closeEvent(event);
}
