/*
 * Wraps a frameless, digit-only QLineEdit in a widget that paints its own border and background,
 * and passes each user edit to a std::function callback. SetColors keeps the inner edit's palette
 * in step with the painted colours, so the frame and the edit look like one box. resizeEvent
 * centres the edit vertically at innerHeight_ and leaves borderWidth_ free on the left and right.
 * SetInnerHeight and SetBorderWidth only store their values, so they take effect at the next
 * resize or paint.
 */
#include "ui/CommEditEx.h"

#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <algorithm>

CCommEditEx::CCommEditEx(QWidget* parent, int id) : QWidget(parent), id_(id) {
  edit_ = new QLineEdit(this);  // owned by the frame
  edit_->setFrame(false);
  edit_->setMaxLength(5);
  edit_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit_));
  edit_->setTextMargins(1, 0, 1, 0);
  // textEdited fires only for user changes, not for SetText, so the callback never sees text set
  // by code.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (edited_) edited_(text.toStdString());
  });
  // Pushes the default member colours into the palette; without this the edit keeps the system
  // colours until SetColors is called.
  SetColors(border_, background_, text_);
}

void CCommEditEx::SetColors(QColor border, QColor background, QColor text) {
  border_ = border;
  background_ = background;
  text_ = text;
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, background_);
  pal.setColor(QPalette::Text, text_);
  pal.setColor(QPalette::Disabled, QPalette::Base, background_);
  // Disabled text is drawn lighter, so a disabled edit looks greyed while its background stays the
  // same.
  pal.setColor(QPalette::Disabled, QPalette::Text, text_.lighter(160));
  edit_->setPalette(pal);
  update();
}

void CCommEditEx::SetText(const std::string& text) {
  edit_->setText(QString::fromStdString(text));
}

std::string CCommEditEx::Text() const { return edit_->text().toStdString(); }

void CCommEditEx::SetEditEnabled(bool enabled) {
  setEnabled(enabled);
  edit_->setEnabled(enabled);
}

void CCommEditEx::FocusAtEnd() {
  edit_->setFocus(Qt::OtherFocusReason);
  edit_->setCursorPosition(std::min(10, static_cast<int>(edit_->text().size())));
}

void CCommEditEx::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), border_);
  // Inset by borderWidth_ on every side; e.g. a 55x18 widget with border 1 gets a 53x16
  // background.
  p.fillRect(rect().adjusted(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_),
             background_);
}

void CCommEditEx::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // E.g. height 18 and inner height 14 put the edit at y = 2, with width 55 - 2 = 53.
  edit_->setGeometry(borderWidth_, (height() - innerHeight_) / 2, width() - 2 * borderWidth_,
                     innerHeight_);
}
