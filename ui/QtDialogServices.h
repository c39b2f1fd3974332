// The plain message box and the folder browser on Qt widgets.
#pragma once

#include "app/UiServices.h"

class QWidget;

// The owner is a plain pointer and is not owned; it may be null for a parentless box and must stay
// alive while Show runs.
class QtMessageBox : public app::IMessageBox {
 public:
  explicit QtMessageBox(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void Show(const std::string& text, const std::string& title) override;

 private:
  QWidget* owner_;
};

class QtFolderChooser : public app::IFolderChooser {
 public:
  explicit QtFolderChooser(QWidget* owner = nullptr) : owner_(owner) {}
  // Lets the owner be set after construction, once the window exists.
  void SetOwner(QWidget* owner) { owner_ = owner; }
  std::string ChooseFolder(const std::string& title, const std::string& initialFolder) override;

 private:
  QWidget* owner_;
};
