// Base of the program's three windows: a frameless window that paints its
// whole background itself through a back buffer, takes its shape from the
// painted picture (colour-key pixels are outside the window), is dragged by a
// strip at its top and never maximises.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QRgb>

#include "ui/Picture.h"

class CRgnDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CRgnDialog(QWidget* parent, Qt::WindowFlags kind);

  void SetDragStripHeight(int height) { dragStrip_ = height; }
  int DragStripHeight() const { return dragStrip_; }
  void SetColorKey(QRgb key) { colourKey_ = key; }
  // The shape set from the last painted background (for tests and pictures).
  const QRegion& Shape() const { return shape_; }
  // The whole window at its natural size as its owner sees it: children
  // included, everything outside the shape transparent.
  QImage Picture();

 protected:
  // Draws the whole client area.
  virtual void DrawBackground(QPainter& painter) = 0;
  // Builds the shape again (the background changed its outline).
  void Reshape();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QImage buffer_;  // only grows
  QRegion shape_;
  int dragStrip_ = 18;
  QRgb colourKey_ = kColorKey;
  bool dragging_ = false;
  QPoint dragOffset_;
};
