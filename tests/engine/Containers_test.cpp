#include <gtest/gtest.h>

#include "engine/FifoLink.h"
#include "engine/SingleLink.h"

namespace {

struct Item {
  explicit Item(int v, int* deleted = nullptr) : value(v), deletedCount(deleted) {}
  virtual ~Item() {
    if (deletedCount) ++*deletedCount;
  }
  int value;
  int* deletedCount;
};

TEST(FifoLink, PopPushAndPushFront) {
  engine::CFifoLinkEx<Item> fifo;
  EXPECT_EQ(fifo.pop(), nullptr);
  EXPECT_EQ(fifo.count(), 0u);
  fifo.push(new Item(1));
  std::unique_ptr<Item> one(fifo.pop());
  EXPECT_EQ(one->value, 1);
  EXPECT_EQ(fifo.pop(), nullptr);
  fifo.push(new Item(2));
  fifo.push(new Item(3));
  fifo.pushFront(new Item(4));
  EXPECT_EQ(fifo.count(), 3u);
  for (int expected : {4, 2, 3}) {
    std::unique_ptr<Item> item(fifo.pop());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->value, expected);
  }
}

TEST(FifoLink, FreesWhatIsStillQueued) {
  int deleted = 0;
  {
    engine::CFifoLink<Item> fifo;
    fifo.push(new Item(1, &deleted));
    fifo.push(new Item(2, &deleted));
  }
  EXPECT_EQ(deleted, 2);
}

TEST(SingleLink, CursorWalkAndRemoval) {
  int deleted = 0;
  engine::CSingleLink<Item> list;
  EXPECT_EQ(list.pushFront(nullptr), -1);
  EXPECT_EQ(list.removeCurrent(), nullptr);
  for (int v : {3, 2, 1}) list.pushFront(new Item(v, &deleted));
  list.pushBack(new Item(4, &deleted));
  EXPECT_EQ(list.count(), 4u);
  std::vector<int> seen;
  for (Item* item = list.first(); item; item = list.next()) seen.push_back(item->value);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  // The walk ended on null; a further `next` starts again at the head.
  EXPECT_EQ(list.current(), nullptr);
  EXPECT_EQ(list.next()->value, 1);

  // deleteCurrent on the head leaves the following element current.
  list.first();
  EXPECT_EQ(list.deleteCurrent(), 0);
  EXPECT_EQ(list.current()->value, 2);
  // Removing while walking: drop the even values.
  for (Item* item = list.first(); item;) {
    if (item->value % 2 == 0) {
      list.deleteCurrent();
      item = list.current();
    } else {
      item = list.next();
    }
  }
  EXPECT_EQ(list.count(), 1u);
  EXPECT_EQ(list.first()->value, 3);
  EXPECT_EQ(deleted, 3);
  list.first();
  list.insertBeforeCurrent(new Item(9, &deleted));  // no previous: acts as pushFront
  EXPECT_EQ(list.first()->value, 9);
  list.clear();
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(deleted, 5);
}

}  // namespace
