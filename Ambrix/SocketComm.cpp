/*
 * Sends and receives length-framed messages over a non-blocking TCP socket. Each operation takes a
 * deadline from m_nTimeOut, then alternates between trying the socket and waiting a short slice,
 * looking at the deadline and m_bCancel in between. RecvMsg builds on RecvBefore, passing one
 * deadline to both of its reads. Nothing here clears m_bCancel, so that is left to the owner.
 */
#include "Ambrix/SocketComm.h"

#include <algorithm>
#include <cerrno>

#include "platform/time/Clock.h"

namespace ambrix {
namespace {

using platform::net::IoResult;
using namespace std::chrono_literals;

// These slices bound how long a cancel can go unnoticed during a wait: 10 ms when receiving, 100
// ms when connecting or sending.
constexpr auto kPoll = 10ms;
constexpr auto kConnectPoll = 100ms;
constexpr std::size_t kPiece = 1024;
constexpr std::size_t kReadLimit = 4096;

std::chrono::steady_clock::time_point Now() { return platform::CurrentClock().Monotonic(); }

}  // namespace

SocketComm::Deadline SocketComm::DeadlineFromNow() const { return Now() + std::chrono::seconds(m_nTimeOut.load()); }

bool SocketComm::Connect(const std::string& host, std::uint16_t port) {
  IoResult result = m_socket.StartConnect(host, port);
  if (result == IoResult::Done) return true;
  if (result != IoResult::WouldBlock) return false;
  const Deadline deadline = DeadlineFromNow();
  while (Now() < deadline && !m_bCancel) {
    result = m_socket.FinishConnect(kConnectPoll);
    if (result == IoResult::Done) return true;
    if (result != IoResult::WouldBlock) return false;
  }
  // Drops the half-made connection, so that ConnectIfNeeded does not take a socket still
  // connecting for an open one.
  m_socket.Close();
  return false;
}

int SocketComm::ConnectIfNeeded(const std::string& host, std::uint16_t port) {
  if (m_socket.IsOpen()) return 0;
  if (host.empty() || port == 0 || m_bCancel) return kConnectFailed;
  return Connect(host, port) ? 0 : kConnectFailed;
}

int SocketComm::SendMsg(const std::string& message) { return Send(message, true); }

int SocketComm::Send(std::string_view bytes, bool maySplit) {
  if (!m_socket.IsOpen()) return kSendFailed;
  const Deadline deadline = DeadlineFromNow();
  while (!bytes.empty()) {
    std::size_t sent = 0;
    switch (m_socket.SendSome(bytes, sent)) {
      case IoResult::Done:
        bytes.remove_prefix(sent);
        break;
      case IoResult::WouldBlock:
        if (Now() >= deadline || m_bCancel) return kSendFailed;
        if (m_socket.WaitWritable(kConnectPoll) == IoResult::Failed) return kSendFailed;
        break;
      default:
        if (m_socket.LastError() != EMSGSIZE || !maySplit) return kSendFailed;
        // By now bytes holds only what is still unsent. A rest of 2500 bytes goes as 1024, 1024
        // and 452. Passing false stops a refused piece from being split again, and each piece gets
        // a deadline of its own.
        for (std::size_t at = 0; at < bytes.size(); at += kPiece)
          if (const int code = Send(bytes.substr(at, kPiece), false); code != 0) return code;
        return 0;
    }
  }
  return 0;
}

int SocketComm::Recv(std::string& out, std::size_t count) { return RecvBefore(out, count, DeadlineFromNow()); }

int SocketComm::RecvBefore(std::string& out, std::size_t count, Deadline deadline) {
  out.clear();
  if (m_nTimeOut.load() <= 0) return kReplyTimedOut;
  if (!m_socket.IsOpen()) return kReceiveFailed;
  while (out.size() < count) {
    // A peer that trickles bytes is held to the deadline as much as a silent one.
    if (Now() >= deadline || m_bCancel) return out.empty() ? kReplyTimedOut : kReplyTooShort;
    switch (m_socket.WaitReadable(kPoll)) {
      case IoResult::Done:
        break;
      case IoResult::WouldBlock:
        continue;
      default:
        return kReceiveFailed;
    }
    // Asking for no more than is missing keeps bytes of a following reply in the socket. For a
    // count of 5000 the first read takes at most 4096 bytes, and after a full one the next at most
    // 904.
    switch (m_socket.ReceiveSome(out, std::min(kReadLimit, count - out.size()))) {
      case IoResult::Done:
      case IoResult::WouldBlock:
        break;
      case IoResult::Closed:
        return kReplyTooShort;
      default:
        return kReceiveFailed;
    }
  }
  return 0;
}

int SocketComm::RecvMsg(std::string& length, std::string& reply) {
  reply.clear();
  const Deadline deadline = DeadlineFromNow();
  if (const int code = RecvBefore(length, 4, deadline); code != 0) return code;
  std::size_t n = 0;
  // Reading stops at the first character that is not a digit: "0012" gives 12 and so a body of 8
  // characters, while "12x4" also gives 12.
  for (const char c : length) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  // Also keeps the unsigned n - 4 below from wrapping round to a huge count when n is under 4.
  if (n < 5) return kReplyTooShort;
  return RecvBefore(reply, n - 4, deadline);
}

void SocketComm::Close() { m_socket.Close(); }

}  // namespace ambrix
