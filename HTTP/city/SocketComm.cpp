/*
 * Runs request and reply exchanges with the front-end over one shared TCP connection.
 * SocketExchange takes the lock, connects if nothing is open, sends the message and reads a
 * fixed-size head followed by the rest it announces. The first non-zero code skips the remaining
 * steps and closes the connection, so leftover bytes of a failed reply cannot be taken for the
 * next one. Waits are cut into short polls so that the deadline and the abort flag are looked at
 * between them.
 */
#include "city/SocketComm.h"

#include <algorithm>

#include "platform/time/Clock.h"
#include "protocol/ProtocolSettings.h"

using platform::net::IoResult;
using namespace std::chrono_literals;

SocketComm g_SocketComm;
std::mutex g_csSocket;

namespace {

constexpr std::size_t kReadLimit = 2048;
constexpr auto kReplyPoll = 10ms;
constexpr auto kConnectPoll = 100ms;

std::chrono::steady_clock::time_point Now() { return platform::CurrentClock().Monotonic(); }

// The 4-digit length of a reply head; -1 when it is not a number.
int HeadLength(const std::string& head) {
  int value = 0;
  for (std::size_t i = 21; i < 25; ++i) {
    if (head[i] < '0' || head[i] > '9') return -1;
    // Digits build up from the left: "0131" gives 0, 1, 13, 131.
    value = value * 10 + (head[i] - '0');
  }
  return value;
}

}  // namespace

bool SocketComm::Connect(const std::string& host, std::uint16_t port) {
  IoResult result = m_socket.StartConnect(host, port);
  if (result == IoResult::Done) return true;
  if (result != IoResult::WouldBlock) return false;
  const auto deadline = Now() + std::chrono::seconds(m_nTimeOut.load());
  while (Now() < deadline && !aborted_) {
    result = m_socket.FinishConnect(kConnectPoll);
    if (result == IoResult::Done) return true;
    if (result != IoResult::WouldBlock) return false;
  }
  m_socket.Close();
  return false;
}

int SocketComm::Send(const std::string& message) {
  if (!m_socket.IsOpen()) return kSendFailed;
  // At least one second is allowed for a blocked send, even with a time-out of 0; Connect and a
  // non-quick Recv do not wait at all then.
  const auto deadline = Now() + std::chrono::seconds(std::max(m_nTimeOut.load(), 1));
  std::string_view left(message);
  while (!left.empty()) {
    std::size_t sent = 0;
    switch (m_socket.SendSome(left, sent)) {
      case IoResult::Done:
        left.remove_prefix(sent);
        break;
      case IoResult::WouldBlock:
        if (Now() >= deadline || aborted_) return kSendFailed;
        if (m_socket.WaitWritable(kConnectPoll) == IoResult::Failed) return kSendFailed;
        break;
      default:
        return kSendFailed;
    }
  }
  return 0;
}

int SocketComm::Recv(std::string& out, std::size_t count, bool quick) {
  out.clear();
  if (!m_socket.IsOpen()) return kReceiveFailed;
  const int seconds = quick ? 5 : m_nTimeOut.load();
  if (seconds <= 0) return kReplyTimedOut;
  const auto deadline = Now() + std::chrono::seconds(seconds);
  while (Now() < deadline) {
    if (aborted_) return kReceiveFailed;
    const IoResult ready = m_socket.WaitReadable(kReplyPoll);
    if (ready == IoResult::Failed) return kReceiveFailed;
    // The deadline is handed on, so waiting for the first bytes and for the later ones share one
    // time budget.
    if (ready == IoResult::Done) return RecvAll(count, out, deadline);
  }
  return out.empty() ? kReplyTimedOut : kReplyTooShort;
}

int SocketComm::RecvAll(std::size_t count, std::string& buffer, std::chrono::steady_clock::time_point deadline) {
  while (buffer.size() < count) {
    // Never asks for more than is still missing: for 5000 bytes the requests are 2048, 2048 and
    // 904 when each is filled.
    switch (m_socket.ReceiveSome(buffer, std::min(kReadLimit, count - buffer.size()))) {
      case IoResult::Done:
        break;
      case IoResult::WouldBlock:
        if (Now() >= deadline || aborted_) return kReplyTooShort;
        if (m_socket.WaitReadable(kReplyPoll) == IoResult::Failed) return kReceiveFailed;
        break;
      case IoResult::Closed:
        return kReplyTooShort;
      default:
        return kReceiveFailed;
    }
  }
  return 0;
}

int SocketComm::RecvMsg(std::string& head, std::string& rest, bool quick) {
  rest.clear();
  const int code = Recv(head, 31, quick);
  if (code != 0) return code;
  const int length = HeadLength(head);
  if (length < 7) return kHeadOnly;
  // The announced length counts the bytes after its own field, and six of those (25 to 30) are
  // already in the head. For "0030" the rest is 24 bytes; 7 is the smallest length that leaves
  // something to read.
  return Recv(rest, static_cast<std::size_t>(length - 6), quick);
}

void SocketComm::Close() { m_socket.Close(); }

int ConnectServer(const std::string& strSvrIP, std::uint16_t wSvrPort) {
  if (strSvrIP.empty() || wSvrPort == 0) return kConnectFailed;
  // An open connection is reused whatever host and port are given, so a changed address takes
  // effect only after a close.
  if (g_SocketComm.m_socket.IsOpen()) return 0;
  return g_SocketComm.Connect(strSvrIP, wSvrPort) ? 0 : kConnectFailed;
}

int SocketExchange(const std::string& message, std::string& head, std::string& rest, bool quick) {
  std::lock_guard lock(g_csSocket);
  head.clear();
  rest.clear();
  // The host first: its first read loads the operator's values, the port among them.
  const std::string host = g_strSvrIP.Get();
  int code = ConnectServer(host, g_wSvrPort.load());
  if (code == 0) code = g_SocketComm.Send(message);
  if (code == 0) code = g_SocketComm.RecvMsg(head, rest, quick);
  if (code != 0) g_SocketComm.Close();
  return code;
}

void CloseServerSocket() {
  std::lock_guard lock(g_csSocket);
  g_SocketComm.Close();
}
