// Pictures of the windows: drawn from the SVG sources under ui/pictures at
// their natural size and at twice that size for HiDPI screens. "Bitmap"
// pictures are opaque, with magenta where they have no content (the colour
// key of shaped windows and transparent drawing); "PNG" pictures keep their
// alpha channel and are blended.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <optional>

class QPainter;

// The colour key of every shaped window and transparent picture.
inline constexpr QRgb kColorKey = 0xFFFF00FF;

class CImage {
 public:
  bool IsNull() const { return one_.isNull(); }
  int Width() const { return one_.width(); }
  int Height() const { return one_.height(); }
  QSize Size() const { return one_.size(); }
  bool HasAlpha() const { return alpha_; }

  // Pixels of this colour are left out when drawing (none by default).
  void SetTransparentColor(std::optional<QRgb> colour);

  // The picture at its natural size (one pixel per logical pixel).
  const QImage& Natural() const { return one_; }
  // Draws `src` (logical pixels of the picture) into `dst`: without the
  // transparent colour when one is set, blended when the picture has alpha,
  // copied otherwise; stretched when the sizes differ. Uses the 2x drawing on
  // HiDPI devices.
  void Draw(QPainter& painter, const QRect& dst, const QRect& src) const;
  void Draw(QPainter& painter, const QPoint& at) const {
    Draw(painter, QRect(at, Size()), QRect(QPoint(0, 0), Size()));
  }

  void Reset();
  void Set(QImage one, QImage two, bool alpha);

 private:
  const QImage& Pick(qreal dpr) const;

  QImage one_;
  QImage two_;
  bool alpha_ = false;
  std::optional<QRgb> transparent_;
  // one_/two_ with the transparent colour made fully transparent.
  QImage oneCut_;
  QImage twoCut_;
};

// Loads the picture of a "PNG" resource id (131, 132, 140, 145, 146, 147,
// 155, 4); false and an empty image when the id is unknown or its source
// cannot be drawn.
bool LoadPngResource(CImage& image, int id);
// Loads the picture of a bitmap resource id (133, 139, 141-144, 148-152,
// 154, 156): opaque, magenta where it has no content.
bool LoadBitmapResource(CImage& image, int id);
