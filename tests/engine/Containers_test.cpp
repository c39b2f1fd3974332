#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
  fifo.push(std::make_unique<Item>(1));
  std::unique_ptr<Item> one = fifo.pop();
  EXPECT_EQ(one->value, 1);
  EXPECT_EQ(fifo.pop(), nullptr);
  fifo.push(std::make_unique<Item>(2));
  fifo.push(std::make_unique<Item>(3));
  fifo.pushFront(std::make_unique<Item>(4));
  EXPECT_EQ(fifo.count(), 3u);
  for (int expected : {4, 2, 3}) {
    std::unique_ptr<Item> item = fifo.pop();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->value, expected);
  }
}

TEST(FifoLink, FreesWhatIsStillQueued) {
  int deleted = 0;
  {
    engine::CFifoLink<Item> fifo;
    fifo.push(std::make_unique<Item>(1, &deleted));
    fifo.push(std::make_unique<Item>(2, &deleted));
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


// The task's timer pass removes dead connections and, for each, shares the
// limit again over the list (a second walk of the same list). With the one
// shared cursor the second walk ended the first one early: a dead connection
// stayed and the limit was shared over a dead one. Each iterator walk keeps
// its own place.
struct Conn {
  explicit Conn(bool d) : dead(d) {}
  virtual ~Conn() = default;
  bool dead;
  uint32_t limit = 0;
};

uint32_t ShareOverLive(engine::CSingleLink<Conn>& list, uint32_t limit) {
  uint32_t live = 0;
  for (Conn* c : list) live += c->dead ? 0 : 1;
  for (Conn* c : list) c->limit = c->dead || live == 0 ? 0 : limit / live;
  return live;
}

TEST(SingleLink, RemovingWhileAnotherWalkSharesTheLimit) {
  const bool pattern[] = {false, true, false, true, true, false};
  {
    // The old way: a cursor walk that removes, with a nested cursor walk.
    engine::CSingleLink<Conn> list;
    for (bool dead : pattern) list.pushBack(new Conn(dead));
    for (Conn* c = list.first(); c;) {
      if (c->dead) {
        list.deleteCurrent();
        for (Conn* other = list.first(); other; other = list.next()) other->limit = 0;  // the shared cursor moves on
        c = list.current();
        continue;
      }
      c = list.next();
    }
    size_t deadLeft = 0;
    for (Conn* c : list) deadLeft += c->dead ? 1 : 0;
    EXPECT_GT(deadLeft, 0u);  // the fault: the pass ended early
  }
  engine::CSingleLink<Conn> list;
  for (bool dead : pattern) list.pushBack(new Conn(dead));
  for (auto it = list.begin(); it != list.end();) {
    if ((*it)->dead) {
      it = list.erase(it);
      ShareOverLive(list, 900);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(list.count(), 3u);
  for (Conn* c : list) {
    EXPECT_FALSE(c->dead);
    EXPECT_EQ(c->limit, 300u);
  }
}

TEST(SingleLink, EraseReturnsTheNextElement) {
  int deleted = 0;
  engine::CSingleLink<Item> list;
  for (int v : {4, 3, 2, 1}) list.pushFront(new Item(v, &deleted));
  auto it = list.begin();
  it = list.erase(it);  // the head
  EXPECT_EQ((*it)->value, 2);
  ++it;
  it = list.erase(it);  // the middle
  EXPECT_EQ((*it)->value, 4);
  it = list.erase(it);  // the last
  EXPECT_TRUE(it == list.end());
  std::vector<int> left;
  for (Item* item : list) left.push_back(item->value);
  EXPECT_EQ(left, std::vector<int>{2});
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(list.count(), 1u);
}

}  // namespace
