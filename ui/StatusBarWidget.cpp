/*
 * Implements the bottom status bar as an IStatusView. The status machine sends a StatusDisplay
 * snapshot through Invalidate and shows or hides the child widgets: a read-only directory line
 * with its browse button, the progress bar and the operate button's picture. paintEvent lays out
 * the snapshot's texts according to the download status. If any of the three background pictures
 * fails to load, construction stops with created_ false and the children null, which is why the
 * setters test their pointers.
 */
#include "ui/StatusBarWidget.h"

#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <algorithm>

#include "log/LogManager.h"
#include "platform/MachinePaths.h"
#include "ui/CommImgButton.h"
#include "ui/UiFont.h"
#include "workflow/DownloadStatus.h"
#include "workflow/WindowMessages.h"

namespace {

const QColor kTextColour(102, 186, 214);
const QColor kRed(255, 0, 0);
const QColor kBoxColour(188, 189, 193);

}  // namespace

CStatusBarWidget::CStatusBarWidget(QWidget* parent, app::IMessageQueue& queue,
                                   const EditionProfile& edition)
    : QWidget(parent), edition_(edition) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Returning here leaves every child null. The setters test their pointer and resizeEvent tests
  // created_.
  if (!LoadPngResource(background_, 145)) {
    AppLog("Load bottom_bar_bg.png [FAILED]!");
    return;
  }
  if (!LoadPngResource(dirBox_, 147)) {
    AppLog("Load dir_edit_bg.png [FAILED]!");
    return;
  }
  if (!LoadPngResource(progressBg_, 146)) {
    AppLog("Load progress_bar_bg.png [FAILED]!");
    return;
  }
  const QFont font = UiFont(edition_.Font());
  setFont(font);
  LoadBitmapResource(browsePicture_, 148);
  browse_ = new CCommImgButton(this, 106);
  browse_->SetStateCount(2);
  browse_->SetImage(&browsePicture_, false, kColorKey);
  browse_->SetNotify(&queue, WM_STATUS_CHANGE_DIR);
  // Each operate picture is loaded under the resource number equal to its enum value and kept in
  // the map for SetOperatePicture.
  for (OperatePicture p : {OperatePicture::kOther, OperatePicture::kContinue,
                           OperatePicture::kPause, OperatePicture::kStart}) {
    LoadBitmapResource(operatePictures_[p], static_cast<int>(p));
  }
  operate_ = new CCommImgButton(this, 105);
  operate_->SetStateCount(2);
  // The button starts with the kOther picture, which matches picture_'s default.
  operate_->SetImage(&operatePictures_[OperatePicture::kOther], false, kColorKey);
  operate_->SetNotify(&queue, WM_STATUS_OPERATE);
  dirEdit_ = new QLineEdit(this);
  dirEdit_->setReadOnly(true);
  dirEdit_->setFrame(false);
  dirEdit_->setFont(font);
  QPalette pal = dirEdit_->palette();
  pal.setColor(QPalette::Base, kBoxColour);
  pal.setColor(QPalette::Text, Qt::black);
  dirEdit_->setPalette(pal);
  dirEdit_->setFocusPolicy(Qt::NoFocus);
  // The directory line and browse button stay hidden until ShowDirectoryBox asks for them.
  dirEdit_->hide();
  browse_->hide();
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setStyleSheet(QStringLiteral(
      "QProgressBar{border:0;background:rgb(188,189,193);border-radius:3px;}"
      "QProgressBar::chunk{border-radius:3px;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
      "stop:0 #46BDEB,stop:1 #1B6E9E);}"));
  progress_->hide();
  // The bar takes the background picture's size, the same size BarSize reports.
  resize(background_.Size());
  created_ = true;
}

void CStatusBarWidget::SetOperatePicture(OperatePicture picture) {
  picture_ = picture;
  if (operate_) operate_->SetImage(&operatePictures_[picture], false, kColorKey);
  // The layout is rerun because the new picture's one-state size can differ, and the operate
  // button stays right-aligned. Before creation has finished, resizeEvent returns at once.
  resizeEvent(nullptr);
}

void CStatusBarWidget::ShowDirectoryBox(bool show) {
  if (!dirEdit_) return;
  dirEdit_->setVisible(show);
  // browse_ is made before dirEdit_ in the constructor, so a non-null dirEdit_ means browse_
  // exists too.
  browse_->setVisible(show);
}

void CStatusBarWidget::ShowProgressBar(bool show) {
  if (progress_) progress_->setVisible(show);
}

void CStatusBarWidget::SetProgressPosition(int percent) {
  // Out-of-range values are pinned, for example 120 gives 100 and -5 gives 0.
  if (progress_) progress_->setValue(std::clamp(percent, 0, 100));
}

void CStatusBarWidget::SetDirectoryText(const std::string& dir) {
  if (!dirEdit_) return;
  dirEdit_->setText(QString::fromStdString(dir));
  // Cursor position 0 keeps the start of a long path in view.
  dirEdit_->setCursorPosition(0);
}

void CStatusBarWidget::Invalidate(const StatusDisplay& display) {
  // The tooltip shows causeText, or noteText when there is no cause; when both are empty the
  // tooltip is cleared.
  shown_ = display;
  // The whole cause (or news), also where the bar has no line for it.
  setToolTip(QString::fromStdString(display.causeText.empty() ? display.noteText : display.causeText));
  update();
}

void CStatusBarWidget::SetTrayTip(const std::string& tip) {
  // Without a sink the tip is dropped.
  if (traySink_) traySink_(tip);
}

void CStatusBarWidget::resizeEvent(QResizeEvent*) {
  if (!created_) return;
  dirEdit_->setGeometry(16, 13, 205, 15);
  progress_->setGeometry(15, 10, 285, 13);
  const QSize op = operate_->OneStateSize();
  // The button sits 13 px from the right edge and is centred vertically; for example, a 490 px bar
  // with an 80 px button gives x = 397.
  operate_->move(width() - 13 - op.width(), (height() - op.height()) / 2);
  browse_->move(227, 8);
}

void CStatusBarWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(243, 247, 250));
  background_.Draw(p, QPoint(0, 0));
  p.setFont(font());
  p.setPen(kTextColour);
  const QString status = QString::fromStdString(shown_.statusText);
  const QString progress = QString::fromStdString(shown_.progressText);
  const QString size = QString::fromStdString(shown_.sizeText);
  // Each text is drawn as one line in a 400x20 box whose top-left corner is at x, y.
  auto text = [&p](int x, int y, const QString& t, const QColor& colour) {
    p.setPen(colour);
    p.drawText(QRect(x, y, 400, 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t);
  };
  // The right edge at 299 lines up with the progress bar's last column (15 + 285 - 1), so the size
  // text ends flush with the bar.
  const QRect sizeRect(QPoint(150, 26), QPoint(299, 46));
  auto sizeText = [&] {
    p.setPen(kTextColour);
    p.drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, size);
  };
  // Statuses not listed here get only the background.
  switch (shown_.status) {
    case DOWNLOAD_STATUS_DOWNLOADING_XML:
    case DOWNLOAD_STATUS_INSTALLED:
      text(17, 50, status, kTextColour);
      break;
    case DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR:
    case DOWNLOAD_STATUS_INSTALL_ERROR:
      text(17, 50, status, kRed);
      break;
    case DOWNLOAD_STATUS_READY:
      // The directory box picture sits behind dirEdit_, which is placed over it in resizeEvent.
      dirBox_.Draw(p, QPoint(15, 8));
      text(17, 50, status, kTextColour);
      break;
    case DOWNLOAD_STATUS_DOWNLOADING:
    case DOWNLOAD_STATUS_PAUSE:
    case DOWNLOAD_STATUS_DOWNLOADED:
      progressBg_.Draw(p, QPoint(15, 8));
      sizeText();
      text(17, 45, status, kTextColour);
      text(17, 65, progress, kTextColour);
      break;
    case DOWNLOAD_STATUS_INSTALLING:
      progressBg_.Draw(p, QPoint(15, 8));
      text(17, 45, status, kTextColour);
      text(17, 65, progress, kTextColour);
      break;
    case DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT:
    case DOWNLOAD_STATUS_DOWNLOAD_ERROR:
      progressBg_.Draw(p, QPoint(15, 8));
      sizeText();
      text(17, 65, progress, kTextColour);
      // In the error statuses the progress line stays in the normal colour and only the status
      // turns red.
      text(17, 45, status, kRed);
      break;
    default:
      break;
  }
  // Why the last step failed, in plain words, on the line below the status
  // where that line is free (cut to the space left of the operate button).
  const bool freeLine = shown_.status == DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR ||
                        shown_.status == DOWNLOAD_STATUS_INSTALL_ERROR || shown_.status == DOWNLOAD_STATUS_READY;
  // The line is elided at 330 px so it stops short of the operate button; it is drawn at y 68,
  // below the status.
  auto freeLineText = [&](const std::string& line, const QColor& colour) {
    text(17, 68, p.fontMetrics().elidedText(QString::fromStdString(line), Qt::ElideRight, 330), colour);
  };
  // A cause is drawn only on the three free-line statuses, and a note only when installed, so the
  // two never share the line.
  if (freeLine && !shown_.causeText.empty()) freeLineText(shown_.causeText, kRed);
  // An update on offer: the start button updates first.
  if (shown_.status == DOWNLOAD_STATUS_INSTALLED && !shown_.noteText.empty()) freeLineText(shown_.noteText, kTextColour);
}
