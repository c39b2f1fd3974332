// Drawing shared by the two option dialogs.
#pragma once

#include <QColor>
#include <QPainter>
#include <QString>

#include "ui/Picture.h"

class CCommEditEx;
struct FontDescription;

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
