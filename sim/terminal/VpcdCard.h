#pragma once
// The simulated terminal as a virtual card of vpcd (the virtual reader
// driver of pcscd). vpcd listens on a TCP port per slot; the card connects to
// it and answers its messages: a two-byte big-endian length, then either one
// control byte (0 power off, 1 power on, 2 reset, 4 send the ATR) or an APDU,
// answered with the reply.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "TerminalSim.h"

namespace sim {

class VpcdCard {
 public:
  VpcdCard(std::shared_ptr<TerminalSim> terminal, uint16_t port);
  ~VpcdCard();
  VpcdCard(const VpcdCard&) = delete;
  VpcdCard& operator=(const VpcdCard&) = delete;

  // Connects to vpcd on 127.0.0.1, retrying for at most `limit` (vpcd
  // listens only once pcscd has loaded it), then serves on its own thread.
  bool Start(std::chrono::milliseconds limit);
  // Leaves the reader: the connection closes and the card counts as removed.
  void Stop();
  // The connection is up and served.
  bool Serving() const { return serving_; }

 private:
  void Serve();

  const std::shared_ptr<TerminalSim> terminal_;
  const uint16_t port_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> serving_{false};
};

}  // namespace sim
