/*
 * Checks CDelayLine, a queue of byte pieces that each carry a release time in nanoseconds, with an
 * optional end-of-stream marker after them. The tests push pieces and ask FrontReady with a clock
 * value. They then read Front and either remove bytes with Drop or copy them out with Take. The
 * Text helper reads a Piece from its offset onward.
 */
#include "tools/linkemu/DelayLine.h"

#include <gtest/gtest.h>

#include <string>

using linkemu::CDelayLine;
using linkemu::Piece;

namespace {

linkemu::ByteBuffer Bytes(const std::string& s) { return linkemu::ByteBuffer(s.begin(), s.end()); }
std::string Text(const Piece& p) { return std::string(p.data.begin() + static_cast<long>(p.offset), p.data.end()); }

TEST(DelayLine, ReleasesPiecesInOrderAtTheirTime) {
  CDelayLine line;
  line.Push(Bytes("abc"), 100);
  line.Push(Bytes("de"), 50);  // may not overtake: released with "abc"
  line.Push({}, 10);           // nothing to queue
  // The end marker pushed at 20 is also held back until 100, behind the data it follows.
  line.PushEnd(20);
  // Bytes counts queued data only: 3 + 2 = 5, and the empty push and the end marker add nothing.
  EXPECT_EQ(line.Bytes(), 5u);
  EXPECT_FALSE(line.FrontReady(99));
  ASSERT_TRUE(line.FrontReady(100));
  EXPECT_EQ(Text(line.Front()), "abc");
  line.Drop(3);
  ASSERT_TRUE(line.FrontReady(100));
  // The later piece takes the earlier piece's release time of 100 instead of its own 50.
  EXPECT_EQ(line.Front().releaseNs, 100);
  EXPECT_EQ(Text(line.Front()), "de");
  line.Drop(2);
  ASSERT_TRUE(line.FrontReady(100));
  EXPECT_TRUE(line.Front().end);
  EXPECT_EQ(line.Bytes(), 0u);
  // The end marker holds no bytes, so Drop(0) is what removes it.
  line.Drop(0);
  EXPECT_TRUE(line.Empty());
}

TEST(DelayLine, PartialDropsAndTakesKeepTheRest) {
  CDelayLine line;
  line.Push(Bytes("0123456789"), 7);
  line.Drop(2);
  EXPECT_EQ(line.Bytes(), 8u);
  Piece a = line.Take(3);  // a copy of the first 3 remaining bytes
  EXPECT_EQ(Text(a), "234");
  EXPECT_EQ(a.releaseNs, 7);
  EXPECT_EQ(line.Bytes(), 5u);
  // Asking for more than remains returns what is left, with its offset reset to 0.
  Piece b = line.Take(100);  // the rest, as a whole piece
  EXPECT_EQ(Text(b), "56789");
  EXPECT_EQ(b.offset, 0u);
  EXPECT_TRUE(line.Empty());
  EXPECT_EQ(line.Bytes(), 0u);
  // Taking from an empty line gives an empty piece that is not an end marker.
  Piece none = line.Take(10);
  EXPECT_TRUE(none.data.empty());
  EXPECT_FALSE(none.end);
}

TEST(DelayLine, EndMarkerIsTakenWhole) {
  CDelayLine line;
  line.Push(Bytes("x"), 1);
  line.PushEnd(2);
  EXPECT_EQ(Text(line.Take(0)), "");  // asking for nothing of a data piece copies nothing
  EXPECT_EQ(line.Bytes(), 1u);
  EXPECT_EQ(Text(line.Take(1)), "x");
  // A zero-byte Take on the end marker returns the marker itself and leaves the line empty.
  Piece end = line.Take(0);
  EXPECT_TRUE(end.end);
  EXPECT_TRUE(line.Empty());
}

}  // namespace
