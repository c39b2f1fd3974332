/*
 * Exercises the message box and folder chooser doubles and PlainMessageQueue. The queue cases
 * cover messages posted from another thread, timers driven by a fake or a real clock, and Close
 * waking a blocked pump. PumpOnce(timeout) returns one message, or nothing when the wait ends or
 * the queue is closed.
 */
#include "app/PlainUiServices.h"
#include "tests/support/UiDoubles.h"

#include <gtest/gtest.h>

#include <thread>

using namespace app;
using testsupport::FakeClock;
using testsupport::PresetFolderChooser;
using testsupport::RecordingMessageBox;

TEST(PlainUiServicesTest, MessageBoxAndFolderChooser) {
  RecordingMessageBox box;
  box.Show("DB文件加载失败!", "AuroDownloader");
  ASSERT_EQ(box.Texts().size(), 1u);
  EXPECT_EQ(box.Texts()[0].text, "DB文件加载失败!");
  EXPECT_EQ(box.Texts()[0].title, "AuroDownloader");

  PresetFolderChooser chooser("/games");
  IFolderChooser& c = chooser;
  EXPECT_EQ(c.ChooseFolder("t", "/x"), "/games");
  EXPECT_EQ(chooser.Calls(), 1);
  EXPECT_EQ(PresetFolderChooser().ChooseFolder("t", "/x"), "");
}

TEST(PlainUiServicesTest, PostedMessagesComeInOrderFromAnyThread) {
  PlainMessageQueue queue;
  // The poster runs alongside the pump loop. The 60 s timeout only bounds a hung test, since each
  // PumpOnce returns as soon as a message arrives.
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) queue.Post(1000, i, -i);
  });
  for (int i = 0; i < 100; ++i) {
    const auto m = queue.PumpOnce(60000);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, UiMessage::Kind::kPosted);
    EXPECT_EQ(m->id, 1000u);
    EXPECT_EQ(m->wParam, i);
    EXPECT_EQ(m->lParam, -i);
  }
  poster.join();
  // With all 100 messages drained, a zero timeout returns at once with nothing.
  EXPECT_FALSE(queue.PumpOnce(0).has_value());
}

TEST(PlainUiServicesTest, TimersWithAFakeClock) {
  FakeClock clock;
  PlainMessageQueue queue(clock.AsClock());
  ASSERT_TRUE(queue.SetTimer(1000, 100));
  ASSERT_TRUE(queue.SetTimer(1001, 1000));
  EXPECT_FALSE(queue.PumpOnce(0).has_value());  // nothing due yet

  // At 100 ms only timer 1000 is due; timer 1001 needs 1000 ms.
  clock.Advance(100);
  auto m = queue.PumpOnce(0);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->kind, UiMessage::Kind::kTimer);
  EXPECT_EQ(m->id, 1000u);
  EXPECT_FALSE(queue.PumpOnce(0).has_value());

  // Posted messages go before due timers; a timer that fell behind ticks once.
  clock.Advance(1000);
  // The clock now stands at 1100. Timer 1000 has missed several periods and 1001 is due for the
  // first time, yet each yields exactly one tick, and both come after the posted message.
  queue.Post(7, 0, 0);
  EXPECT_EQ(queue.PumpOnce(0)->id, 7u);
  std::vector<unsigned> ticks;
  while (auto t = queue.PumpOnce(0)) ticks.push_back(t->id);
  EXPECT_EQ(ticks, (std::vector<unsigned>{1000, 1001}));

  EXPECT_TRUE(queue.KillTimer(1000));
  EXPECT_FALSE(queue.KillTimer(1000));
  EXPECT_FALSE(queue.TimerRunning(1000));
  EXPECT_TRUE(queue.TimerRunning(1001));
  clock.Advance(5000);
  m = queue.PumpOnce(0);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->id, 1001u);
}

TEST(PlainUiServicesTest, RealClockTimerAndClose) {
  PlainMessageQueue queue;
  ASSERT_TRUE(queue.SetTimer(5, 1));
  const auto m = queue.PumpOnce(60000);  // returns as soon as the timer is due
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->id, 5u);
  queue.KillTimer(5);

  std::thread closer([&] { queue.Close(); });
  // Close from another thread must release a pump blocked in a 60 s wait that has no message to
  // return.
  EXPECT_FALSE(queue.PumpOnce(60000).has_value());  // woken by Close
  closer.join();
  EXPECT_FALSE(queue.Post(1, 0, 0));
  EXPECT_FALSE(queue.SetTimer(1, 10));
}
