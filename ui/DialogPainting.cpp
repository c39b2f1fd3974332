#include "ui/DialogPainting.h"

#include <QLineEdit>

#include "app/EditionProfile.h"
#include "ui/CommEditEx.h"
#include "ui/CommImgButton.h"
#include "ui/RgnDialog.h"
#include "ui/UiFont.h"

// Helpers for the option dialogs. They paint the dialog face, half strips and labels, style the
// speed edit, set up the dialog window, and create the OK and cancel image buttons. Each works on
// the painter or dialog the caller passes in and keeps no state of its own.
void FillDialogFace(QPainter& painter, const QRect& rect) {
  painter.fillRect(rect, Qt::white);
  painter.setPen(Qt::white);
  painter.setBrush(QColor(237, 238, 238));
  // White pen around a grey brush; the rectangle is one pixel smaller so the outline stays inside
  // `rect`.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.setBrush(Qt::NoBrush);
}

void DrawStripHalf(QPainter& painter, const CImage& strip, QPoint at, bool first) {
  // E.g. a strip 26 high gives two 13-pixel halves, the first read from y 0 and the second from y
  // 13.
  const int half = strip.Height() / 2;
  strip.Draw(painter, QRect(at, QSize(strip.Width(), half)),
             QRect(0, first ? 0 : half, strip.Width(), half));
}

void DrawLabel(QPainter& painter, int x, int y, const QString& text, const QColor& colour) {
  painter.setPen(colour);
  // A fixed 300x16 box; longer or taller text is clipped to it.
  painter.drawText(QRect(x, y, 300, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void StyleSpeedEdit(CCommEditEx& edit, const FontDescription& font) {
  edit.SetColors(QColor(0, 65, 94), QColor(140, 195, 221), QColor(0, 59, 132));
  edit.SetInnerHeight(14);
  edit.SetBorderWidth(1);
  edit.Inner()->setFont(UiFont(font));
}

void PrepareOptionDialog(CRgnDialog& dialog, const EditionProfile& edition) {
  dialog.SetDragStripHeight(18);
  dialog.SetColorKey(kColorKey);
  dialog.setFont(UiFont(edition.Font()));
  dialog.setWindowTitle(QString::fromStdString(edition.DisplayName()));
}

bool MakeDialogButtons(CRgnDialog& dialog, app::IMessageQueue& queue, const CImage& okStrip,
                       unsigned okMessage, const CImage& cancelStrip, unsigned cancelMessage,
                       CCommImgButton*& ok, CCommImgButton*& cancel) {
  // The dialog is the Qt parent and deletes the buttons; `ok` and `cancel` are set even when the
  // function returns false.
  ok = new CCommImgButton(&dialog, 109);  // owned by the dialog
  ok->SetNotify(&queue, okMessage);
  ok->SetStateCount(2);
  cancel = new CCommImgButton(&dialog, 110);
  cancel->SetNotify(&queue, cancelMessage);
  cancel->SetStateCount(2);
  // Opaque and unshaped: no transparent colour and no window mask.
  if (!ok->SetImage(&okStrip, false, std::nullopt) ||
      !cancel->SetImage(&cancelStrip, false, std::nullopt)) {
    return false;
  }
  ok->move(189, 147);
  cancel->move(297, 147);
  return true;
}
