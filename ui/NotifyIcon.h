// The program's icon in the desktop's notification area, with its tip and
// its menu. A double click asks the main window to come back; the menu's
// commands go to the main window as messages on the UI queue. When the
// notification area is restarted the icon docks again by itself, and an icon
// of a process that died goes with the process.
#pragma once

#include <QIcon>
#include <QObject>
#include <memory>
#include <string>

#include "workflow/WindowMessages.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace app {
class IMessageQueue;
}

class CNotifyIcon : public QObject {
  Q_OBJECT
 public:
  explicit CNotifyIcon(app::IMessageQueue& queue);
  ~CNotifyIcon() override;

  // The menu "托盘菜单" with 显示窗口, 隐藏窗口, a separator and 退出.
  static std::unique_ptr<QMenu> MakeTrayMenu(app::IMessageQueue& queue);

  // False when there is no notification area (nothing else is affected).
  bool Create(QMenu* menu);
  void SetTooltip(const std::string& text);
  bool AddIcon(const QIcon& icon);
  bool ShowIcon();
  // Shows `text` (cut to 127 characters) as the tip; false when no icon.
  bool SetTipText(const std::string& text);
  void Remove();

  bool Created() const { return tray_ != nullptr; }
  QSystemTrayIcon* Tray() const { return tray_.get(); }
  std::string TipText() const;

 private:
  app::IMessageQueue& queue_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::string tooltip_;
  QIcon icon_;
  bool hasIcon_ = false;
};
