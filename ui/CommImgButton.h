// A button drawn from a strip of pictures stacked top to bottom (normal,
// hover, pressed; a strip of two shows its second picture for both). A click
// (pressed and released inside) posts its message to the UI queue. Shaped
// mode cuts the colour key out of the button's window; transparent-colour
// mode only leaves that colour out when drawing.
#pragma once

#include <QWidget>
#include <optional>

#include "ui/Picture.h"

namespace app {
class IMessageQueue;
}

class CCommImgButton : public QWidget {
  Q_OBJECT
 public:
  enum State { kNormal = 0, kPressed = 1, kHover = 2 };

  CCommImgButton(QWidget* parent, int id);

  int Id() const { return id_; }
  void SetNotify(app::IMessageQueue* queue, unsigned message);
  void SetStateCount(int count) { stateCount_ = count > 0 ? count : 1; }
  // False when the image is empty. `colour` nullopt: drawn opaque, unshaped.
  bool SetImage(const CImage* image, bool transparentMode, std::optional<QRgb> colour);
  QSize OneStateSize() const { return oneState_; }
  State CurrentState() const { return state_; }
  int PictureIndex() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetState(State state);

  int id_;
  const CImage* image_ = nullptr;
  CImage ownCopy_;  // holds the strip with its transparent colour
  int stateCount_ = 4;
  QSize oneState_;
  State state_ = kNormal;
  bool transparentMode_ = false;
  std::optional<QRgb> colourKey_;
  app::IMessageQueue* queue_ = nullptr;
  unsigned message_ = 0;
};
