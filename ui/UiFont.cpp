/*
 * Turns a FontDescription into a QFont: its face first, then CJK fallbacks, plus pixel size,
 * weight and style flags.
 */
#include "ui/UiFont.h"

#include <QStringList>
#include <cstdlib>

QFont UiFont(const FontDescription& d) {
  QFont font;
  font.setFamilies(QStringList{QString::fromStdString(d.face), QStringLiteral("WenQuanYi Zen Hei"),
                               QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")});
  // A height of 0 gives 12 px, and a negative height uses its magnitude, so -14 gives 14 px.
  font.setPixelSize(d.height != 0 ? std::abs(d.height) : 12);
  // Weights of 600 and above are bold; anything lower, such as 500, is normal.
  font.setWeight(d.weight >= 600 ? QFont::Bold : QFont::Normal);
  font.setItalic(d.italic);
  font.setUnderline(d.underline);
  font.setStrikeOut(d.strikeOut);
  return font;
}
