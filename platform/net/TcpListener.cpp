/*
 * Opens a non-blocking loopback listener and hands each accepted connection to a TcpSocket that
 * owns it. fd_ and port_ are set only once every step of Listen succeeded.
 */
#include "platform/net/TcpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform::net {

TcpListener::~TcpListener() { Close(); }

bool TcpListener::Listen(std::uint16_t port) {
  Close();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Lets a port be bound again while old connections on it linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  // getsockname writes the bound address back into local, which turns a requested port 0 into the
  // one the kernel chose.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  port_ = ntohs(local.sin_port);
  return true;
}

IoResult TcpListener::Accept(TcpSocket& out, std::chrono::milliseconds slice) {
  if (fd_ < 0) return IoResult::Failed;
  pollfd p{fd_, POLLIN, 0};
  // poll would take a negative time-out as waiting forever.
  const int n = ::poll(&p, 1, static_cast<int>(slice.count() < 0 ? 0 : slice.count()));
  if (n < 0) return errno == EINTR ? IoResult::WouldBlock : IoResult::Failed;
  if (n == 0) return IoResult::WouldBlock;
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // The peer may give up between poll and accept4; that costs this attempt, not the listener.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return IoResult::WouldBlock;
    return IoResult::Failed;
  }
  out = TcpSocket::Adopt(fd);
  return IoResult::Done;
}

void TcpListener::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  port_ = 0;
}

}  // namespace platform::net
