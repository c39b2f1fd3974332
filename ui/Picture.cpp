/*
 * Renders packaged SVG sources into CImage pictures at 1x and 2x, and draws them at the painter
 * device's pixel ratio. Load looks the id up in a fixed table and checks that the caller asked for
 * the right kind. It then renders both sizes and, for the shaped and bitmap kinds, turns the
 * transparent areas into the colour key. A CImage keeps both renderings and an alpha flag. When a
 * transparent colour is set, it also keeps cut copies of both in which that colour is fully
 * transparent. Draw picks one of these by device pixel ratio and transparency.
 */
#include "ui/Picture.h"

#include <QFile>
#include <QPainter>
#include <QPaintDevice>
#include <QSvgRenderer>
#include <map>

namespace {

// How a source becomes a picture.
enum class Kind {
  kAlpha,   // "PNG" with its alpha channel (blended)
  kShaped,  // "PNG" that gives a window its outline: the colour key where the
            // drawing leaves nothing, opaque elsewhere
  kBitmap,  // bitmap: opaque, the colour key where the drawing leaves nothing
};

struct Source {
  const char* file;
  Kind kind;
};

const std::map<int, Source>& Sources() {
  static const std::map<int, Source> sources = {
      {4, {"4_app_icon.svg", Kind::kAlpha}},
      {131, {"131_title_bar_bg.svg", Kind::kShaped}},
      {132, {"132_web_view_bg.svg", Kind::kAlpha}},
      {133, {"133_minimize.svg", Kind::kBitmap}},
      {139, {"139_close.svg", Kind::kBitmap}},
      {140, {"140_exit_remind_dlg_bk.svg", Kind::kShaped}},
      {141, {"141_radio.svg", Kind::kBitmap}},
      {142, {"142_check.svg", Kind::kBitmap}},
      {143, {"143_cancel.svg", Kind::kBitmap}},
      {144, {"144_ok.svg", Kind::kBitmap}},
      {145, {"145_bottom_bar_bg.svg", Kind::kShaped}},
      {146, {"146_progress_bar_bg.svg", Kind::kAlpha}},
      {147, {"147_dir_edit_bg.svg", Kind::kAlpha}},
      {148, {"148_browse.svg", Kind::kBitmap}},
      {149, {"149_operate_other.svg", Kind::kBitmap}},
      {150, {"150_operate_continue.svg", Kind::kBitmap}},
      {151, {"151_operate_pause.svg", Kind::kBitmap}},
      {152, {"152_operate_start.svg", Kind::kBitmap}},
      {154, {"154_settings.svg", Kind::kBitmap}},
      {155, {"155_setting_dlg_bk.svg", Kind::kShaped}},
      {156, {"156_setting_ok.svg", Kind::kBitmap}},
  };
  return sources;
}

QImage Render(QSvgRenderer& svg, QSize size, int scale) {
  // Filled transparent, so areas the SVG does not cover have alpha 0, which KeyOut later turns
  // into the key.
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The SVG is drawn scaled to the whole image, so scale 2 renders the shapes at double resolution
  // rather than enlarging pixels.
  svg.render(&p, QRectF(QPointF(0, 0), QSizeF(image.size())));
  p.end();
  return image;
}

// Opaque pixels keep their colour; where the drawing left (almost) nothing
// the colour key goes in.
QImage KeyOut(const QImage& drawn) {
  QImage out = drawn.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // The cutoff is alpha 128: e.g. an antialiased edge pixel with alpha 100 becomes the key,
      // while one with alpha 200 keeps its colour and is made opaque.
      row[x] = qAlpha(row[x]) < 128 ? kColorKey : (row[x] | 0xFF000000u);
    }
  }
  // RGB32 drops the alpha channel, so the result is fully opaque.
  return out.convertToFormat(QImage::Format_RGB32);
}

QImage CutColour(const QImage& image, QRgb colour) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // Alpha is forced to 255 on both sides, so a match depends on RGB alone; matching pixels
      // become 0, fully transparent.
      if ((row[x] | 0xFF000000u) == (colour | 0xFF000000u)) row[x] = 0;
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool Load(CImage& image, int id, bool bitmap) {
  // Reset first, so every failure path leaves an empty image with no transparent colour.
  image.Reset();
  const auto it = Sources().find(id);
  // Only kBitmap ids load as bitmaps, while kAlpha and kShaped both load as "PNG"; calling the
  // wrong loader fails.
  if (it == Sources().end() || (it->second.kind == Kind::kBitmap) != bitmap) return false;
  QFile file(QStringLiteral(":/auro/pictures/") + QString::fromLatin1(it->second.file));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QSvgRenderer svg(file.readAll());
  if (!svg.isValid()) return false;
  // The SVG's default size is the natural size; the 2x rendering has twice its width and height.
  const QSize size = svg.defaultSize();
  QImage one = Render(svg, size, 1);
  QImage two = Render(svg, size, 2);
  // Shaped and bitmap pictures are both turned into opaque pixels plus key; only kAlpha keeps
  // partial transparency.
  if (it->second.kind != Kind::kAlpha) {
    one = KeyOut(one);
    two = KeyOut(two);
  }
  // A ratio of 2 lets Draw scale logical source rectangles onto the 2x pixels.
  two.setDevicePixelRatio(2.0);
  // The alpha flag follows the loader that was called, not the kind, so shaped pictures are drawn
  // blended rather than copied.
  image.Set(std::move(one), std::move(two), !bitmap);
  return !image.IsNull();
}

}  // namespace

void CImage::Reset() {
  one_ = QImage();
  two_ = QImage();
  oneCut_ = QImage();
  twoCut_ = QImage();
  alpha_ = false;
  transparent_.reset();
}

void CImage::Set(QImage one, QImage two, bool alpha) {
  one_ = std::move(one);
  two_ = std::move(two);
  alpha_ = alpha;
  // Re-applies any stored transparent colour, so the cut copies match the new one_ and two_.
  SetTransparentColor(transparent_);
}

void CImage::SetTransparentColor(std::optional<QRgb> colour) {
  transparent_ = colour;
  // Without pixels there is nothing to cut; the colour is still stored and applied by the next
  // Set.
  if (colour && !one_.isNull()) {
    oneCut_ = CutColour(one_, *colour);
    twoCut_ = CutColour(two_, *colour);
    twoCut_.setDevicePixelRatio(2.0);
  } else {
    oneCut_ = QImage();
    twoCut_ = QImage();
  }
}

const QImage& CImage::Pick(qreal dpr) const {
  // A device ratio of, e.g., 1.5 also selects the 2x pixels, as long as they exist.
  const bool hi = dpr > 1.0 && !two_.isNull();
  if (transparent_) return hi ? twoCut_ : oneCut_;
  return hi ? two_ : one_;
}

void CImage::Draw(QPainter& painter, const QRect& dst, const QRect& src) const {
  if (IsNull()) return;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QImage& pixels = Pick(dpr);
  const qreal scale = pixels.devicePixelRatio();
  // Scales the source rectangle into the chosen image's pixels: src (0,13,20,13) on the 2x image
  // reads (0,26,40,26).
  const QRectF from(src.x() * scale, src.y() * scale, src.width() * scale, src.height() * scale);
  const auto mode = painter.compositionMode();
  // Opaque pictures replace the destination pixels outright; the mode is restored afterwards so
  // later painting is unaffected.
  if (!transparent_ && !alpha_) painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRectF(dst), pixels, from);
  painter.setCompositionMode(mode);
}

bool LoadPngResource(CImage& image, int id) { return Load(image, id, false); }

bool LoadBitmapResource(CImage& image, int id) { return Load(image, id, true); }
