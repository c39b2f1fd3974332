/*
 * Checks the picture resources and the shape helper without any window: each resource must load
 * only as its own kind, at its listed size, and draw at twice the resolution; a picture drawn with
 * a transparent colour must leave those pixels untouched; and RegionFromPicture must exclude
 * key-colour pixels and clip to the picture.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include "ui/Picture.h"
#include "ui/ShapeRegion.h"

namespace {

// One resource: its id, whether it loads as a bitmap (true) or a PNG, and its size in pixels.
struct PictureRow {
  int id;
  bool bitmap;
  int width, height;
};

TEST(PicturesTest, EveryResourceAtItsSizeAndTwiceThat) {
  const PictureRow rows[] = {
      {4, false, 256, 256},    {131, false, 490, 18},  {132, false, 490, 243},
      {133, true, 24, 68},     {139, true, 24, 68},    {140, false, 407, 193},
      {141, true, 14, 32},     {142, true, 11, 24},    {143, true, 102, 78},
      {144, true, 102, 79},    {145, false, 490, 89},  {146, false, 289, 17},
      {147, false, 207, 21},   {148, true, 60, 42},    {149, true, 118, 80},
      {150, true, 118, 80},    {151, true, 118, 80},   {152, true, 118, 80},
      {154, true, 30, 68},     {155, false, 407, 193}, {156, true, 102, 79},
  };
  for (const PictureRow& r : rows) {
    SCOPED_TRACE(r.id);
    CImage image;
    ASSERT_TRUE(r.bitmap ? LoadBitmapResource(image, r.id) : LoadPngResource(image, r.id));
    EXPECT_EQ(image.Size(), QSize(r.width, r.height));
    EXPECT_EQ(image.HasAlpha(), !r.bitmap);
    // Loading as the other kind fails: bitmaps have no alpha, PNGs do.
    CImage other;
    EXPECT_FALSE(r.bitmap ? LoadPngResource(other, r.id) : LoadBitmapResource(other, r.id));
    // The 2x drawing for HiDPI screens.
    QImage hi(r.width * 2, r.height * 2, QImage::Format_ARGB32_Premultiplied);
    // With a device pixel ratio of 2 the painter works in logical pixels, so the drawing fills the
    // whole 2x buffer; device pixel (width, height) is its middle, and the alpha byte taken by >>
    // 24 must be non-zero there.
    hi.setDevicePixelRatio(2.0);
    hi.fill(Qt::transparent);
    QPainter p(&hi);
    image.Draw(p, QPoint(0, 0));
    p.end();
    EXPECT_GT(hi.convertToFormat(QImage::Format_ARGB32).pixel(r.width, r.height) >> 24, 0u);
  }
  CImage missing;
  // An unknown id fails and leaves the image null.
  EXPECT_FALSE(LoadPngResource(missing, 999));
  EXPECT_TRUE(missing.IsNull());
}

TEST(PicturesTest, LabelsHaveACjkFont) {
  // The Chinese labels need this family installed.
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("WenQuanYi Zen Hei")));
}

TEST(PicturesTest, TransparentColourIsLeftOut) {
  CImage radio;
  ASSERT_TRUE(LoadBitmapResource(radio, 141));
  EXPECT_EQ(radio.Natural().pixel(0, 0), kColorKey);  // no content in the corner
  radio.SetTransparentColor(kColorKey);
  QImage target(14, 16, QImage::Format_RGB32);
  target.fill(QColor(10, 20, 30));
  QPainter p(&target);
  // Only the top 14x16 of the 14x32 strip is drawn; its key-coloured corner keeps the background
  // while the middle changes.
  radio.Draw(p, QRect(0, 0, 14, 16), QRect(0, 0, 14, 16));
  p.end();
  EXPECT_EQ(target.pixel(0, 0), QColor(10, 20, 30).rgb());
  EXPECT_NE(target.pixel(7, 8), QColor(10, 20, 30).rgb());
}

TEST(ShapeRegionTest, MagentaCornersAreOutside) {
  QImage picture(10, 4, QImage::Format_RGB32);
  picture.fill(Qt::white);
  picture.setPixel(0, 0, kColorKey);
  picture.setPixel(9, 0, kColorKey);
  picture.setPixel(4, 2, kColorKey);
  const QRegion region = RegionFromPicture(picture, 10, 4, kColorKey);
  EXPECT_FALSE(region.contains(QPoint(0, 0)));
  EXPECT_FALSE(region.contains(QPoint(9, 0)));
  EXPECT_FALSE(region.contains(QPoint(4, 2)));
  EXPECT_TRUE(region.contains(QPoint(1, 0)));
  EXPECT_TRUE(region.contains(QPoint(5, 2)));
  EXPECT_TRUE(region.contains(QPoint(9, 3)));
  // Clipped to the picture; a width of 0 gives nothing.
  EXPECT_EQ(RegionFromPicture(picture, 50, 50, kColorKey).boundingRect(), QRect(0, 0, 10, 4));
  EXPECT_TRUE(RegionFromPicture(picture, 0, 4, kColorKey).isEmpty());
}

}  // namespace
