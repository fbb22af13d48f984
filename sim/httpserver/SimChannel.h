#pragma once
// One accepted connection of SimHttpServer, plain or TLS. Every wait also
// watches the server's stop pipe, so a stopping server never hangs in a
// read, a write or a handshake.
#include <cstddef>

struct ssl_ctx_st;
struct ssl_st;

namespace sim {

class SimChannel {
 public:
  // Takes over `socket`; `tls` null means plain HTTP. `stopFd` becomes
  // readable when the server stops.
  SimChannel(int socket, ssl_ctx_st* tls, int stopFd);
  // Ends TLS, shuts the socket down and closes it.
  ~SimChannel();
  SimChannel(const SimChannel&) = delete;
  SimChannel& operator=(const SimChannel&) = delete;

  // The server's side of the TLS handshake (always true for plain HTTP).
  bool Handshake();
  // Some bytes into `buffer`; 0 when the peer closed, the connection broke
  // or the server stops.
  std::size_t Read(char* buffer, std::size_t size);
  // All of `data`; false when the connection broke or the server stops.
  bool Write(const char* data, std::size_t size);

 private:
  // Waits until the socket is ready for `events`; false when the server
  // stops or the socket broke.
  bool Wait(short events) const;
  // Waits as the last TLS call asks (`result` is its return value); false
  // when the call failed for good.
  bool WaitForTls(int result) const;

  int socket_;
  int stopFd_;
  ssl_st* ssl_ = nullptr;
};

}  // namespace sim
