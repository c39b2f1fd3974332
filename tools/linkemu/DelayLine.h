// A byte queue whose pieces become available at given times: the link's
// propagation delay and its bottleneck queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace linkemu {

// An allocator that leaves new elements uninitialised, so that a receive
// buffer can be sized without clearing it first.
template <typename T>
struct UninitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <typename U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using ByteBuffer = std::vector<char, UninitAllocator<char>>;

struct Piece {
  ByteBuffer data;
  size_t offset = 0;       // bytes of `data` already taken
  int64_t releaseNs = 0;   // not available before this time
  bool end = false;        // end-of-stream marker (no data)

  size_t Size() const { return data.size() - offset; }
};

// First in, first out; release times never decrease along the queue, so
// byte order and the order of the end marker are kept.
class CDelayLine {
 public:
  void Push(ByteBuffer data, int64_t releaseNs);
  void PushEnd(int64_t releaseNs);

  bool Empty() const { return pieces_.empty(); }
  size_t Bytes() const { return bytes_; }
  // True when there is a front piece whose time has come.
  bool FrontReady(int64_t nowNs) const { return !pieces_.empty() && pieces_.front().releaseNs <= nowNs; }
  const Piece& Front() const { return pieces_.front(); }

  // Marks `n` bytes of the front piece as taken; drops it when it is used up
  // (an end marker is dropped by Drop(0)).
  void Drop(size_t n);
  // Takes up to `maxBytes` of the front piece out of the queue (the whole
  // piece is moved without copying when it fits).
  Piece Take(size_t maxBytes);

 private:
  std::deque<Piece> pieces_;
  size_t bytes_ = 0;
  int64_t lastRelease_ = INT64_MIN;
};

}  // namespace linkemu
