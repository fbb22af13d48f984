#pragma once
// The control's TCP client of the card server. A reply (and a request) is
// framed by a 4-digit decimal length that counts itself: "%04d" of n, then
// n - 4 characters. Results are client codes: 0, or 800001 no connection,
// 800002 send failed, 800003 receive failed, 800004 nothing arrived in time,
// 800005 the reply is shorter than announced, the connection closed
// mid-reply, or the length field is below 5.
//
// Waits run on the clock seam (platform/time/Clock.h): a connect waits at most
// m_nTimeOut seconds, a send as long for room, and a whole reply (length field
// and body) arrives within one deadline of m_nTimeOut seconds, read in bulk.
//
// No lock of its own: the card manager serialises every use. Cancel, from
// any thread, ends a connect, send or receive in progress within one wait
// slice (as a failed one) and every later one at once.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/TcpSocket.h"

namespace ambrix {

enum SocketCode : int {
  kConnectFailed = 800001,
  kSendFailed = 800002,
  kReceiveFailed = 800003,
  kReplyTimedOut = 800004,
  kReplyTooShort = 800005,
};

class SocketComm {
 public:
  // Seconds; 20 when the control loads.
  std::atomic<int> m_nTimeOut{20};
  std::atomic<bool> m_bCancel{false};
  platform::net::TcpSocket m_socket;

  // Connects to host (a name gives its first IPv4 address, else a dotted
  // address) and port; replaces any earlier connection. A refused connect
  // fails at once. True when connected.
  bool Connect(const std::string& host, std::uint16_t port);
  // 0 when a connection is held or made, else 800001 (also for an empty host
  // or port 0).
  int ConnectIfNeeded(const std::string& host, std::uint16_t port);
  // Send of all the message's bytes, splitting allowed.
  int SendMsg(const std::string& message);
  // Sends every byte, completing partial sends; a message the stack refuses
  // as too large goes in pieces of 1024 bytes when `maySplit`. 0 or 800002.
  int Send(std::string_view bytes, bool maySplit);
  // Exactly `count` bytes (zero bytes count like any other) into `out`.
  // 0, 800003, 800004 or 800005.
  int Recv(std::string& out, std::size_t count);
  // One reply: its length field into `length`, the rest into `reply`. 0,
  // 800005 for a length field below 5 (nothing more is read), or a code of
  // Recv.
  int RecvMsg(std::string& length, std::string& reply);
  void Close();

 private:
  using Deadline = std::chrono::steady_clock::time_point;
  Deadline DeadlineFromNow() const;
  int RecvBefore(std::string& out, std::size_t count, Deadline deadline);
};

}  // namespace ambrix
