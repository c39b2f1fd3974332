/*
 * Drives the owner-drawn controls with simulated mouse and key input and checks their state, the
 * picture they show, their shape and what they post to a message queue. A button given a queue and
 * an id posts that id on a click, and Posted drains whatever is left so a test can prove nothing
 * extra arrived.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include "app/PlainUiServices.h"
#include "ui/CommEditEx.h"
#include "ui/CommImgButton.h"
#include "ui/NotifyIcon.h"
#include "ui/Picture.h"

namespace {

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() {
    parent_.resize(300, 200);
    parent_.show();
    LoadBitmapResource(strip_, 144);
  }
  int Posted() {
    int n = 0;
    while (queue_.PumpOnce(0)) ++n;
    return n;
  }
  QWidget parent_;
  CImage strip_;
  app::PlainMessageQueue queue_;
};

TEST_F(ControlsTest, TwoStateButtonShowsItsSecondPictureForHoverAndPress) {
  CCommImgButton button(&parent_, 109);
  button.SetStateCount(2);
  ASSERT_TRUE(button.SetImage(&strip_, false, std::nullopt));
  // The strip is split evenly by state count: the 102x79 strip with two states gives 79 / 2,
  // rounded down to 39.
  EXPECT_EQ(button.size(), QSize(102, 39));
  button.show();
  EXPECT_EQ(button.PictureIndex(), 0);
  QTest::mouseMove(&button, QPoint(10, 10));
  EXPECT_EQ(button.CurrentState(), CCommImgButton::kHover);
  EXPECT_EQ(button.PictureIndex(), 1);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button.CurrentState(), CCommImgButton::kPressed);
  EXPECT_EQ(button.PictureIndex(), 1);
  // Four states: pressed shows the third picture.
  CCommImgButton four(&parent_, 101);
  CImage minimise;
  ASSERT_TRUE(LoadBitmapResource(minimise, 133));
  ASSERT_TRUE(four.SetImage(&minimise, false, kColorKey));
  // Same rule with four states: the 24x68 strip gives 68 / 4 = 17.
  EXPECT_EQ(four.size(), QSize(24, 17));
  four.show();
  QTest::mousePress(&four, Qt::LeftButton, {}, QPoint(10, 8));
  EXPECT_EQ(four.PictureIndex(), 2);
  // Shaped: the magenta corner of the picture is outside the button.
  EXPECT_FALSE(four.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(four.mask().contains(QPoint(12, 8)));
}

TEST_F(ControlsTest, ClickIsPostedOnlyWhenReleasedInside) {
  CCommImgButton button(&parent_, 109);
  button.SetStateCount(2);
  ASSERT_TRUE(button.SetImage(&strip_, false, std::nullopt));
  button.SetNotify(&queue_, 1131);
  button.show();
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  // x = 150 lies past the 102-pixel width, so the press ends without a click.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(150, 10));  // outside
  EXPECT_EQ(button.CurrentState(), CCommImgButton::kNormal);
  EXPECT_EQ(Posted(), 0);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  auto message = queue_.PumpOnce(0);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->id, 1131u);
  EXPECT_EQ(Posted(), 0);
  // No image: refused.
  CImage empty;
  EXPECT_FALSE(button.SetImage(&empty, false, std::nullopt));
}

TEST_F(ControlsTest, EditTakesFiveDigitsAtMost) {
  CCommEditEx edit(&parent_, 112);
  edit.setGeometry(10, 10, 55, 18);
  edit.SetInnerHeight(14);
  edit.show();
  std::string reported;
  edit.OnEdited([&](const std::string& t) { reported = t; });
  edit.FocusAtEnd();
  QTest::keyClicks(edit.Inner(), "12a3456789");
  // The 'a' is dropped and input stops at five digits, so '6789' never arrives; the callback sees
  // the same filtered text.
  EXPECT_EQ(edit.Text(), "12345");
  EXPECT_EQ(reported, "12345");
  // The inner line edit is inset one pixel at each side (55 - 2 = 53 wide) and centred vertically:
  // (18 - 14) / 2 = 2.
  EXPECT_EQ(edit.Inner()->geometry(), QRect(1, 2, 53, 14));
  edit.SetEditEnabled(false);
  EXPECT_FALSE(edit.Inner()->isEnabled());
  EXPECT_FALSE(edit.isEnabled());
}

TEST(TrayMenuTest, ItsCommandsGoToTheQueue) {
  app::PlainMessageQueue queue;
  auto menu = CNotifyIcon::MakeTrayMenu(queue);
  EXPECT_EQ(menu->title(), QStringLiteral("托盘菜单"));
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("显示窗口"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("隐藏窗口"));
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_EQ(actions[3]->text(), QStringLiteral("退出"));
  // Index 2 is the separator; the three commands must arrive in the order they were triggered.
  for (int i : {0, 1, 3}) actions[i]->trigger();
  for (unsigned id : {ID_TRAY_SHOW, ID_TRAY_HIDE, ID_TRAY_EXIT}) {
    auto message = queue.PumpOnce(0);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, id);
  }
}

}  // namespace
