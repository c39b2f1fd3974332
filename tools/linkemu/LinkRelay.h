// The link emulator's relay: accepts TCP connections on 127.0.0.1 and
// forwards each to an upstream port on 127.0.0.1 through an emulated link.
//
// Per connection and direction the bytes pass three stages: the bottleneck
// queue (bounded; when it is full the relay stops reading, so the sender
// feels back-pressure), the rate shaper (token buckets: one shared by all
// connections of a direction and/or one per connection; shared tokens are
// dealt out round-robin in small quanta), and the delay line (each piece is
// held for the one-way delay after it left the shaper). Opening the upstream
// connection waits one round trip, as a TCP handshake would. End of stream
// travels through the same stages and becomes a half-close on the far side.
// Everything runs on the thread that calls Run(), with epoll.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "tools/linkemu/DelayLine.h"
#include "tools/linkemu/LinkOptions.h"
#include "tools/linkemu/TokenBucket.h"
#include "tools/linkemu/UniqueFd.h"

namespace linkemu {

struct RelayStats {
  uint64_t connections = 0;
  uint64_t bytesUp = 0;    // client to upstream
  uint64_t bytesDown = 0;  // upstream to client
};

class CLinkRelay {
 public:
  explicit CLinkRelay(const LinkOptions& options);
  ~CLinkRelay();
  CLinkRelay(const CLinkRelay&) = delete;
  CLinkRelay& operator=(const CLinkRelay&) = delete;

  // Binds 127.0.0.1 at the configured port; the bound port, or -1.
  int Listen();
  // Relays until Stop(), the time limit or a fatal error: 0, or -1 on error.
  int Run();
  // Ends Run() soon; safe from any thread and from a signal handler.
  void Stop();
  // Makes Run() print the counters so far (one stderr line, the same form as
  // at the end); safe from any thread and from a signal handler.
  void RequestReport();
  // Valid after Run() has returned.
  RelayStats Stats() const { return stats_; }
  static void PrintStats(const RelayStats& stats);

 private:
  struct Flow;
  struct Conn;

  void Accept(int64_t now);
  void StartConnect(Conn& conn);
  void FinishConnect(Conn& conn);
  bool ReadFlow(Conn& conn, int dir, int64_t now);
  void Shape(int dir, int64_t now);
  bool WriteFlow(Conn& conn, int dir, int64_t now);
  void UpdateInterest(Conn& conn, int side, int64_t now);
  int64_t NextWake(Conn& conn, int64_t now) const;
  void HandleEvent(uint64_t key, uint32_t events);

  LinkOptions options_;
  int64_t delayNs_ = 0;
  UniqueFd listen_;
  UniqueFd stop_;
  UniqueFd report_;
  UniqueFd epoll_;
  CTokenBucket shared_[2];
  uint64_t nextId_ = 2;  // connection keys (id * 2 + side) stay clear of the fixed keys
  uint64_t cursor_[2] = {0, 0};
  std::map<uint64_t, std::unique_ptr<Conn>> conns_;
  ByteBuffer scratch_;  // receive buffer; handed over whole when a read fills much of it
  RelayStats stats_;
};

}  // namespace linkemu
