#include "ui/DialogPainting.h"

#include <QLineEdit>

#include "app/EditionProfile.h"
#include "ui/CommEditEx.h"
#include "ui/UiFont.h"

void FillDialogFace(QPainter& painter, const QRect& rect) {
  painter.fillRect(rect, Qt::white);
  painter.setPen(Qt::white);
  painter.setBrush(QColor(237, 238, 238));
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.setBrush(Qt::NoBrush);
}

void DrawStripHalf(QPainter& painter, const CImage& strip, QPoint at, bool first) {
  const int half = strip.Height() / 2;
  strip.Draw(painter, QRect(at, QSize(strip.Width(), half)),
             QRect(0, first ? 0 : half, strip.Width(), half));
}

void DrawLabel(QPainter& painter, int x, int y, const QString& text, const QColor& colour) {
  painter.setPen(colour);
  painter.drawText(QRect(x, y, 300, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void StyleSpeedEdit(CCommEditEx& edit, const FontDescription& font) {
  edit.SetColors(QColor(0, 65, 94), QColor(140, 195, 221), QColor(0, 59, 132));
  edit.SetInnerHeight(14);
  edit.SetBorderWidth(1);
  edit.Inner()->setFont(UiFont(font));
}
