#pragma once
// A listening IPv4 TCP socket on 127.0.0.1, for the simulated peers and the
// tests. One thread accepts at a time.
#include <chrono>
#include <cstdint>

#include "platform/net/TcpSocket.h"

namespace platform::net {

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on 127.0.0.1 and `port` (0: any free port). Returns false on failure.
  bool Listen(std::uint16_t port = 0);
  std::uint16_t Port() const { return port_; }
  // Waits up to `slice` for a connection: Done with `out` connected,
  // WouldBlock when none came, Failed when the listener is closed or broken.
  IoResult Accept(TcpSocket& out, std::chrono::milliseconds slice);
  void Close();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace platform::net
