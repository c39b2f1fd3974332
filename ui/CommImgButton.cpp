/*
 * Paints one slice of a vertically stacked picture strip, chosen by a normal, hover or pressed
 * state that mouse events drive. When a left press is also released inside the button, it posts a
 * message to an app::IMessageQueue. SetImage copies the strip and sizes the widget to one slice.
 * For opaque strips with a colour key, it also masks the window to that slice's non-key pixels.
 * SetStateCount must come before SetImage, because SetImage computes the slice height from it.
 */
#include "ui/CommImgButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/UiServices.h"
#include "ui/ShapeRegion.h"

CCommImgButton::CCommImgButton(QWidget* parent, int id) : QWidget(parent), id_(id) {
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground);
}

void CCommImgButton::SetNotify(app::IMessageQueue* queue, unsigned message) {
  queue_ = queue;
  message_ = message;
}

bool CCommImgButton::SetImage(const CImage* image, bool transparentMode,
                              std::optional<QRgb> colour) {
  if (!image || image->IsNull()) return false;
  // Keeps its own copy, so setting the transparent colour does not touch the caller's image.
  ownCopy_ = *image;
  ownCopy_.SetTransparentColor(transparentMode ? colour : std::nullopt);
  image_ = &ownCopy_;
  transparentMode_ = transparentMode;
  colourKey_ = colour;
  // E.g. a 40x60 strip with 2 states gives 40x30 slices; integer division drops any leftover rows.
  oneState_ = QSize(image->Width(), image->Height() / stateCount_);
  resize(oneState_);
  // Only shaped mode (not transparent, with a key) cuts the window, and the mask comes from the
  // first slice alone, so every state shares that outline.
  if (!transparentMode_ && colourKey_) {
    setMask(RegionFromPicture(image_->Natural().copy(0, 0, oneState_.width(), oneState_.height()),
                              oneState_.width(), oneState_.height(), *colourKey_));
  } else {
    clearMask();
  }
  update();
  return true;
}

int CCommImgButton::PictureIndex() const {
  // Maps normal to 0, hover to 1 and pressed to 2, then clamps; with a two-state strip, pressed
  // shows slice 1, the same as hover.
  const int index = state_ == kHover ? 1 : state_ == kPressed ? 2 : 0;
  return std::min(index, stateCount_ - 1);
}

void CCommImgButton::paintEvent(QPaintEvent*) {
  if (!image_) return;
  QPainter p(this);
  const QRect src(0, PictureIndex() * oneState_.height(), oneState_.width(), oneState_.height());
  // The slice is stretched over the whole widget if the widget has been resized away from the
  // slice size.
  image_->Draw(p, rect(), src);
}

void CCommImgButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  update();
}

void CCommImgButton::SetState(State state) {
  if (state_ == state) return;
  state_ = state;
  update();
}

void CCommImgButton::mouseMoveEvent(QMouseEvent* event) {
  // Hover starts only from normal while the left button is up, so a drag that enters the button
  // does not light it.
  if (state_ == kNormal && !(event->buttons() & Qt::LeftButton)) SetState(kHover);
  QWidget::mouseMoveEvent(event);
}

void CCommImgButton::leaveEvent(QEvent* event) {
  SetState(kNormal);
  QWidget::leaveEvent(event);
}

void CCommImgButton::mousePressEvent(QMouseEvent* event) {
  // The base is not called, so the press is not passed on to the parent.
  if (event->button() == Qt::LeftButton) SetState(kPressed);
}

void CCommImgButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool inside = rect().contains(event->position().toPoint());
  const bool wasPressed = state_ == kPressed;
  SetState(inside ? kHover : kNormal);
  // A click counts only if the press began on this button and the release is inside; message 0
  // means no notification.
  if (wasPressed && inside && queue_ && message_ != 0) queue_->Post(message_, 0, 0);
}
