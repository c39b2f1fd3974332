// On a real X display (Xvfb, started by run-under-xvfb.sh): the window's
// shape really cuts its corners, and the tray icon docks in a tray host.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>

#include "tests/ui/UiFixture.h"
#include "ui/NotifyIcon.h"

namespace {

using uitest::WaitFor;

// A plain green window under ours.
class Backdrop : public QWidget {
 public:
  Backdrop() {
    setWindowFlags(Qt::FramelessWindowHint);
    setGeometry(0, 0, 640, 480);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 160, 0)); }
};

class XDisplayTest : public uitest::UiFixture {};

TEST_F(XDisplayTest, ShapeCutsTheCorners) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  Backdrop backdrop;
  backdrop.show();
  OpenWindow();
  window_->move(60, 60);
  window_->raise();
  QTest::qWait(300);
  QImage screen;
  const QRgb green = QColor(0, 160, 0).rgb();
  ASSERT_TRUE(WaitFor([&] {
    screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
    return screen.pixel(60 + 245, 60 + 100) != green;
  }));
  const QPoint at = window_->geometry().topLeft();
  SavePicture(screen.copy(at.x() - 10, at.y() - 10, 510, 370), "x11-window-on-green");
  // The corners show what lies below; inside is the window.
  EXPECT_EQ(screen.pixel(at.x(), at.y()), green);
  EXPECT_EQ(screen.pixel(at.x() + 489, at.y()), green);
  EXPECT_NE(screen.pixel(at.x() + 245, at.y() + 9), green);
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 490; ++x)
      ASSERT_NE(screen.pixel(at.x() + x, at.y() + y) & 0xFFFFFF, 0xFF00FFu) << x << "," << y;
}

TEST_F(XDisplayTest, TrayIconDocksAndItsMenuWorks) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    GTEST_SKIP() << "no tray host on this display";
  }
  OpenWindow();
  ASSERT_TRUE(window_->TrayIcon().Created());
  QSystemTrayIcon* tray = window_->TrayIcon().Tray();
  ASSERT_TRUE(WaitFor([&] { return tray->isVisible() && tray->geometry().isValid(); }));
  EXPECT_EQ(tray->toolTip().toStdString(), edition_.DisplayName());
  QMenu* menu = tray->contextMenu();
  ASSERT_NE(menu, nullptr);
  menu->actions()[1]->trigger();
  ASSERT_TRUE(WaitFor([&] { return !window_->isVisible(); }));
  menu->actions()[0]->trigger();
  ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
  menu->actions()[3]->trigger();
  ASSERT_TRUE(WaitFor([&] { return quits_ == 1; }));
  EXPECT_FALSE(window_->TrayIcon().Created());  // removed in the exit sequence
}

}  // namespace
