#include "platform/SignalStack.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(SignalStack, ThreadsWeStartHaveOneAndGiveItBack) {
  std::atomic<int> had{-1};
  std::thread worker = platform::StartThread([&](int value) { had = platform::ThreadSignalStack::CurrentThreadHasOne() ? value : 0; }, 7);
  worker.join();
  EXPECT_EQ(had.load(), 7);

  // A thread that already has one keeps it, and keeps it after the guard.
  std::thread nested = platform::StartThread([&] {
    {
      platform::ThreadSignalStack again;
      had = platform::ThreadSignalStack::CurrentThreadHasOne() ? 1 : 0;
    }
    if (!platform::ThreadSignalStack::CurrentThreadHasOne()) had = 0;
  });
  nested.join();
  EXPECT_EQ(had.load(), 1);
}

}  // namespace
