/*
 * Implements the shaped, frameless base window. Painting draws DrawBackground into a reusable back
 * buffer at the device pixel ratio and copies only the exposed rectangle to the screen. Reshape
 * paints the same background at one pixel per point and turns every non-key pixel into the window
 * mask; a resize rebuilds the mask and then repaints. A left press in the top strip asks the
 * system to move the window, or falls back to manual dragging through dragging_ and dragOffset_.
 * Any maximise is undone.
 */
#include "ui/RgnDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>

#include "ui/ShapeRegion.h"

CRgnDialog::CRgnDialog(QWidget* parent, Qt::WindowFlags kind)
    : QDialog(parent, kind | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void CRgnDialog::paintEvent(QPaintEvent* event) {
  const qreal dpr = devicePixelRatioF();
  const QSize need = size() * dpr;
  // The buffer is reallocated only when it is too small in either direction, and expandedTo keeps
  // the larger of the old and new sizes. For example, a 490x350 window at ratio 2 needs 980x700,
  // and a later shrink reuses that buffer.
  if (buffer_.width() < need.width() || buffer_.height() < need.height()) {
    buffer_ = QImage(need.expandedTo(buffer_.size()), QImage::Format_ARGB32_Premultiplied);
  }
  buffer_.setDevicePixelRatio(dpr);
  {
    // The painter lives in its own scope so it has finished with the buffer before the buffer is
    // copied.
    QPainter p(&buffer_);
    DrawBackground(p);
  }
  QPainter screen(this);
  const QRect clip = event->rect();
  // The source rectangle is in device pixels, so the logical clip is multiplied by dpr.
  screen.drawImage(clip, buffer_,
                   QRectF(clip.x() * dpr, clip.y() * dpr, clip.width() * dpr, clip.height() * dpr));
}

void CRgnDialog::Reshape() {
  // At zero size the previous shape and mask are kept.
  if (width() <= 0 || height() <= 0) return;
  // The picture is at logical size with no ratio, so mask pixels line up with widget coordinates.
  QImage natural(size(), QImage::Format_RGB32);
  {
    QPainter p(&natural);
    DrawBackground(p);
  }
  shape_ = RegionFromPicture(natural, natural.width(), natural.height(), colourKey_);
  setMask(shape_);
}

void CRgnDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Reshape();
  update();
}

void CRgnDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && event->position().y() <= dragStrip_ && !isMaximized()) {
    // The system moves the window when it can; otherwise follow the mouse.
    if (!(windowHandle() && windowHandle()->startSystemMove())) {
      dragging_ = true;
      // The offset from the frame's top-left keeps the grabbed point under the cursor as
      // mouseMoveEvent moves the window.
      dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
  }
  QDialog::mousePressEvent(event);
}

void CRgnDialog::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - dragOffset_);
  }
  QDialog::mouseMoveEvent(event);
}

void CRgnDialog::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QDialog::mouseReleaseEvent(event);
}

void CRgnDialog::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();  // never maximises
}

void CRgnDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && isMaximized()) {
    setWindowState(windowState() & ~Qt::WindowMaximized);
  }
  QDialog::changeEvent(event);
}

QImage CRgnDialog::Picture() {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  QImage out(size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  // Before the first Reshape the shape is empty, so the whole rectangle is kept.
  p.setClipRegion(shape_.isEmpty() ? QRegion(rect()) : shape_);
  p.drawImage(0, 0, image);
  p.end();
  return out;
}
