/*
 * Wraps a QSystemTrayIcon that is created on demand, given an icon and a tip, and removed again.
 * It also builds the tray menu, whose actions post command ids to the UI queue. The icon and tip
 * are only stored until ShowIcon hands them to the tray, so Create and AddIcon must come before
 * ShowIcon. Remove drops the tray, the icon flag and the stored tip, so the sequence can run
 * again.
 */
#include "ui/NotifyIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "app/UiServices.h"
#include "workflow/TextCut.h"
#include "workflow/WindowMessages.h"

CNotifyIcon::CNotifyIcon(app::IMessageQueue& queue) : queue_(queue) {}

CNotifyIcon::~CNotifyIcon() = default;

std::unique_ptr<QMenu> CNotifyIcon::MakeTrayMenu(app::IMessageQueue& queue) {
  // The caller owns the returned menu; the tray does not take ownership, so the menu must outlive
  // the tray.
  auto menu = std::make_unique<QMenu>(QStringLiteral("托盘菜单"));
  QObject::connect(menu->addAction(QStringLiteral("显示窗口")), &QAction::triggered,
                   [&queue] { queue.Post(ID_TRAY_SHOW, 0, 0); });
  QObject::connect(menu->addAction(QStringLiteral("隐藏窗口")), &QAction::triggered,
                   [&queue] { queue.Post(ID_TRAY_HIDE, 0, 0); });
  menu->addSeparator();
  QObject::connect(menu->addAction(QStringLiteral("退出")), &QAction::triggered,
                   [&queue] { queue.Post(ID_TRAY_EXIT, 0, 0); });
  return menu;
}

bool CNotifyIcon::Create(QMenu* menu) {
  // A second Create while a tray exists also returns false.
  if (tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  tray_ = std::make_unique<QSystemTrayIcon>();
  if (menu) tray_->setContextMenu(menu);
  connect(tray_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Double clicks before an icon has been added are ignored.
            if (reason == QSystemTrayIcon::DoubleClick && hasIcon_) {
              queue_.Post(WM_MAIN_RESTORE, 0, 0);
            }
          });
  return true;
}

void CNotifyIcon::SetTooltip(const std::string& text) { tooltip_ = text; }

bool CNotifyIcon::AddIcon(const QIcon& icon) {
  if (hasIcon_) return false;
  icon_ = icon;
  hasIcon_ = true;
  return true;
}

bool CNotifyIcon::ShowIcon() {
  if (!tray_ || !hasIcon_) return false;
  tray_->setIcon(icon_);
  // The stored tip is cut to kMaxTrayTipChars and then trimmed; SetTipText cuts but does not trim.
  tray_->setToolTip(QString::fromStdString(CutToChars(tooltip_, kMaxTrayTipChars)).trimmed());
  tray_->show();
  return true;
}

bool CNotifyIcon::SetTipText(const std::string& text) {
  if (!tray_ || !hasIcon_) return false;
  tray_->setToolTip(QString::fromStdString(CutToChars(text, kMaxTrayTipChars)));
  return true;
}

std::string CNotifyIcon::TipText() const {
  // Reads back what the tray shows (the cut text), not tooltip_; empty when there is no tray.
  return tray_ ? tray_->toolTip().toStdString() : std::string();
}

void CNotifyIcon::Remove() {
  if (!tray_) return;
  tray_->hide();
  tray_.reset();
  // Cleared so that AddIcon accepts a new icon after the next Create.
  hasIcon_ = false;
  tooltip_.clear();
}
