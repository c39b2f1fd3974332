// Pieces shared by the two option dialogs: their face, strips, labels,
// edits and OK/cancel buttons.
#pragma once

#include <QColor>
#include <QPainter>
#include <QString>

#include "ui/Picture.h"

class CCommEditEx;
class CCommImgButton;
class CRgnDialog;
class EditionProfile;
struct FontDescription;

namespace app {
class IMessageQueue;
}

inline const QColor kDialogTextColour(102, 186, 214);
inline const QColor kDialogRed(255, 0, 0);

// White, then the light grey face inside a white one-pixel frame.
void FillDialogFace(QPainter& painter, const QRect& rect);
// One half of a two-state strip (first half when `first`), magenta left out.
void DrawStripHalf(QPainter& painter, const CImage& strip, QPoint at, bool first);
// Writes `text` with its top-left at (x, y).
void DrawLabel(QPainter& painter, int x, int y, const QString& text, const QColor& colour);
// The dialogs' speed edit: colours, inner height, border and font.
void StyleSpeedEdit(CCommEditEx& edit, const FontDescription& font);
// Drag strip, colour key, font and title of an option dialog.
void PrepareOptionDialog(CRgnDialog& dialog, const EditionProfile& edition);
// The OK (id 109) and cancel (id 110) buttons: two-state strips drawn opaque
// at (189, 147) and (297, 147), posting their messages. False when a strip
// is missing.
bool MakeDialogButtons(CRgnDialog& dialog, app::IMessageQueue& queue, const CImage& okStrip,
                       unsigned okMessage, const CImage& cancelStrip, unsigned cancelMessage,
                       CCommImgButton*& ok, CCommImgButton*& cancel);
