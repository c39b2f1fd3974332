#include "platform/BoundedRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A gate a stuck worker waits behind until the test opens it.
struct Gate {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  std::atomic<bool> passed{false};

  void Wait() {
    std::unique_lock<std::mutex> guard(lock);
    opened.wait(guard, [this] { return open; });
    passed.store(true);
  }
  void Open() {
    std::lock_guard<std::mutex> guard(lock);
    open = true;
    opened.notify_all();
  }
};

TEST(BoundedRunTest, WorkThatEndsInTimeIsWaitedFor) {
  int ran = 0;
  EXPECT_TRUE(platform::RunWithin([&] { ++ran; }, std::chrono::seconds(30)));
  // Joined: its effect is visible without further synchronisation.
  EXPECT_EQ(ran, 1);
}

TEST(BoundedRunTest, StuckWorkIsLeftBehindAndKeepsWhatItOwns) {
  auto gate = std::make_shared<Gate>();
  // The caller comes back although the work cannot end yet.
  EXPECT_FALSE(platform::RunWithin([gate] { gate->Wait(); }, std::chrono::milliseconds(50)));
  EXPECT_FALSE(gate->passed.load());
  // The work still runs on its own and finishes once it can.
  gate->Open();
  for (int i = 0; i < 2000 && !gate->passed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(gate->passed.load());
}

}  // namespace
