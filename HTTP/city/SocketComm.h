#pragma once
// The TCP client of the card front-end: one connection, kept open between
// the exchanges of one card operation, and the exchange every message uses
// (connect when closed, send, receive one reply). Results are client codes:
// 0, or 800001 connect failed, 800002 send failed, 800003 receive failed,
// 800004 no reply in time, 800005 reply shorter than announced, 800006 a
// head without rest (the head then carries the front-end's result code).
//
// Every use of the connection holds g_csSocket. Reply and connect time-outs
// run on the clock seam (platform/time/Clock.h); the socket is polled in
// short slices of real time.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/net/TcpSocket.h"

enum SocketCode : int {
  kConnectFailed = 800001,
  kSendFailed = 800002,
  kReceiveFailed = 800003,
  kReplyTimedOut = 800004,
  kReplyTooShort = 800005,
  kHeadOnly = 800006,
};

class SocketComm {
 public:
  // Reply time-out in seconds; 20 at load and after every city change.
  std::atomic<int> m_nTimeOut{20};
  platform::net::TcpSocket m_socket;

  // Connects to host (a name or a dotted IPv4 address) and port, waiting at
  // most m_nTimeOut seconds; replaces any earlier connection. A refused
  // connect fails at once.
  bool Connect(const std::string& host, std::uint16_t port);
  // Sends the whole message, completing partial sends; waits for room at most
  // m_nTimeOut seconds. 0 or 800002.
  int Send(const std::string& message);
  // Receives exactly `count` bytes into `out` within 5 seconds (quick) or
  // m_nTimeOut seconds. 0, 800003, 800004 or 800005.
  int Recv(std::string& out, std::size_t count, bool quick);
  // Receives one reply: the 31-byte head, then the rest its length announces.
  // 0, 800006 (head only, or a length that is not a number), or a code of Recv.
  int RecvMsg(std::string& head, std::string& rest, bool quick);
  void Close();

  // Makes every wait give up within one poll slice, until ClearAbort; the
  // library's unload uses it so no thread stays in an exchange.
  void Abort() { aborted_ = true; }
  void ClearAbort() { aborted_ = false; }

 private:
  int RecvAll(std::size_t count, std::string& buffer, std::chrono::steady_clock::time_point deadline);

  std::atomic<bool> aborted_{false};
};

extern SocketComm g_SocketComm;
// Guards every use of g_SocketComm's connection: whole exchanges and closes.
extern std::mutex g_csSocket;

// Connects when no connection is open. 0, or 800001 (also for an empty host
// or a zero port). The caller holds g_csSocket.
int ConnectServer(const std::string& strSvrIP, std::uint16_t wSvrPort);
// One exchange with the front-end at g_strSvrIP:g_wSvrPort under the socket
// lock. Any non-zero result, 800006 included, leaves the connection closed.
int SocketExchange(const std::string& message, std::string& head, std::string& rest, bool quick);
// Closes the connection under the socket lock.
void CloseServerSocket();
