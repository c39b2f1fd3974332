// The status bar along the bottom of the main window: it draws what the
// status machine (CStatusWnd) tells it, and its buttons post the operate and
// change-directory messages to the UI queue.
#pragma once

#include <QWidget>
#include <functional>
#include <map>

#include "app/EditionProfile.h"
#include "app/UiServices.h"
#include "ui/Picture.h"
#include "workflow/StatusView.h"

class CCommImgButton;
class QLineEdit;
class QProgressBar;

class CStatusBarWidget : public QWidget, public IStatusView {
  Q_OBJECT
 public:
  // Loads the pictures; Created() tells whether all of them were there.
  CStatusBarWidget(QWidget* parent, app::IMessageQueue& queue, const EditionProfile& edition);

  bool Created() const { return created_; }
  QSize BarSize() const { return background_.Size(); }
  // Where the tray tip goes (the main window).
  void OnTrayTip(std::function<void(const std::string&)> sink) { traySink_ = std::move(sink); }

  // IStatusView
  void SetOperatePicture(OperatePicture picture) override;
  void ShowDirectoryBox(bool show) override;
  void ShowProgressBar(bool show) override;
  void SetProgressPosition(int percent) override;
  void SetDirectoryText(const std::string& dir) override;
  void Invalidate(const StatusDisplay& display) override;
  void SetTrayTip(const std::string& tip) override;

  CCommImgButton* OperateButton() const { return operate_; }
  CCommImgButton* BrowseButton() const { return browse_; }
  OperatePicture CurrentOperatePicture() const { return picture_; }
  const StatusDisplay& Shown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const EditionProfile& edition_;
  bool created_ = false;
  CImage background_;
  CImage dirBox_;
  CImage progressBg_;
  CImage browsePicture_;
  std::map<OperatePicture, CImage> operatePictures_;
  OperatePicture picture_ = OperatePicture::kOther;
  CCommImgButton* operate_ = nullptr;
  CCommImgButton* browse_ = nullptr;
  QLineEdit* dirEdit_ = nullptr;
  QProgressBar* progress_ = nullptr;
  StatusDisplay shown_;
  std::function<void(const std::string&)> traySink_;
};
