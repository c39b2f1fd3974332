// A coloured frame around a line edit that takes digits only, at most five.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;

class CCommEditEx : public QWidget {
  Q_OBJECT
 public:
  CCommEditEx(QWidget* parent, int id);

  int Id() const { return id_; }
  QLineEdit* Inner() const { return edit_; }
  void SetColors(QColor border, QColor background, QColor text);
  void SetInnerHeight(int height) { innerHeight_ = height; }
  void SetBorderWidth(int width) { borderWidth_ = width; }
  void SetText(const std::string& text);
  std::string Text() const;
  void SetEditEnabled(bool enabled);
  // Focus into the edit with the caret after the text.
  void FocusAtEnd();
  // Called with the new text whenever the user edits it.
  void OnEdited(std::function<void(const std::string&)> callback) { edited_ = std::move(callback); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int id_;
  QLineEdit* edit_;
  QColor border_ = Qt::black;
  QColor background_ = Qt::white;
  QColor text_ = Qt::black;
  int innerHeight_ = 12;
  int borderWidth_ = 1;
  std::function<void(const std::string&)> edited_;
};
