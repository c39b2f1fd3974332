/*
 * Keeps the delay line as a deque of pieces. Push and PushEnd append with a release time raised to
 * at least the previous one, so the times never decrease, and bytes_ counts the data not yet
 * taken. Readers check FrontReady, then either peek at Front and Drop bytes in place or Take them
 * out as a piece of their own.
 */
#include "tools/linkemu/DelayLine.h"

#include <algorithm>
#include <utility>

namespace linkemu {

void CDelayLine::Push(ByteBuffer data, int64_t releaseNs) {
  // Empty data is ignored, so only end markers are pieces without bytes.
  if (data.empty()) return;
  lastRelease_ = std::max(lastRelease_, releaseNs);
  bytes_ += data.size();
  Piece piece;
  piece.data = std::move(data);
  piece.releaseNs = lastRelease_;
  pieces_.push_back(std::move(piece));
}

void CDelayLine::PushEnd(int64_t releaseNs) {
  lastRelease_ = std::max(lastRelease_, releaseNs);
  Piece piece;
  piece.releaseNs = lastRelease_;
  piece.end = true;
  pieces_.push_back(std::move(piece));
}

void CDelayLine::Drop(size_t n) {
  if (pieces_.empty()) return;
  Piece& front = pieces_.front();
  n = std::min(n, front.Size());
  front.offset += n;
  bytes_ -= n;
  if (front.Size() == 0) pieces_.pop_front();
}

Piece CDelayLine::Take(size_t maxBytes) {
  Piece out;
  if (pieces_.empty()) return out;
  Piece& front = pieces_.front();
  // An end marker, or a piece that fits, is moved out whole, and any prefix already taken is
  // erased so that the caller gets only untaken bytes.
  if (front.end || front.Size() <= maxBytes) {
    out = std::move(front);
    bytes_ -= out.Size();
    pieces_.pop_front();
    if (out.offset) {
      out.data.erase(out.data.begin(), out.data.begin() + static_cast<std::ptrdiff_t>(out.offset));
      out.offset = 0;
    }
    return out;
  }
  const auto first = front.data.begin() + static_cast<std::ptrdiff_t>(front.offset);
  out.data.assign(first, first + static_cast<std::ptrdiff_t>(maxBytes));
  out.releaseNs = front.releaseNs;
  front.offset += maxBytes;
  bytes_ -= maxBytes;
  return out;
}

}  // namespace linkemu
