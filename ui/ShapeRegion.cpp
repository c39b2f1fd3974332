#include "ui/ShapeRegion.h"

#include <algorithm>
#include <vector>

QRegion RegionFromPicture(const QImage& picture, int width, int height, QRgb key) {
  width = std::min(width, picture.width());
  height = std::min(height, picture.height());
  if (width <= 0 || height <= 0) return QRegion();
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  std::vector<QRect> runs;
  const QRgb keyRgb = key | 0xFF000000u;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    int x = 0;
    while (x < width) {
      while (x < width && (row[x] | 0xFF000000u) == keyRgb) ++x;
      const int x1 = x;
      while (x < width && (row[x] | 0xFF000000u) != keyRgb) ++x;
      if (x > x1) runs.emplace_back(x1, y, x - x1, 1);
    }
  }
  QRegion region;
  region.setRects(runs.data(), static_cast<int>(runs.size()));
  return region;
}
