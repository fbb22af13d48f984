/*
 * Wraps one non-blocking IPv4 socket whose connects, sends and receives report progress instead of
 * waiting. StartConnect may answer WouldBlock, after which FinishConnect is called until it gives
 * another result; the waiting calls are bounded by a slice. A TcpSocket owns its descriptor, and
 * error_ keeps the errno of the last failure.
 */
#include "platform/net/TcpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::net {
namespace {

// The first IPv4 address of `host`, a name or a dotted address.
bool Resolve(const std::string& host, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // This lookup can block, unlike the socket calls that follow it.
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
  }
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// Keeps the time-out in the range poll handles as a bounded wait: -5 becomes 0, which returns at
// once, and 90000 becomes 60000.
int SliceMs(std::chrono::milliseconds slice) {
  if (slice.count() < 0) return 0;
  if (slice.count() > 60000) return 60000;
  return static_cast<int>(slice.count());
}

}  // namespace

TcpSocket::~TcpSocket() { Close(); }

// Leaving -1 behind keeps the moved-from socket from closing a descriptor it no longer owns.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, 0)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

// Takes ownership of fd, which should already be non-blocking: SendSome and ReceiveSome rely on
// that to return WouldBlock.
TcpSocket TcpSocket::Adopt(int fd) {
  TcpSocket socket;
  socket.fd_ = fd;
  return socket;
}

void TcpSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// Records the error and sets a refused connection apart from other failures.
IoResult TcpSocket::Fail(int error) {
  error_ = error;
  return error == ECONNREFUSED ? IoResult::Refused : IoResult::Failed;
}

IoResult TcpSocket::StartConnect(const std::string& host, std::uint16_t port) {
  Close();
  in_addr address{};
  if (host.empty() || !Resolve(host, address)) return Fail(EHOSTUNREACH);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(errno);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr = address;
  // Stored before connecting, so Close can release it on failure and FinishConnect can wait on it.
  fd_ = fd;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    error_ = 0;
    return IoResult::Done;
  }
  // The usual answer of a non-blocking connect: it goes on in the kernel and FinishConnect
  // collects the outcome.
  if (errno == EINPROGRESS) {
    error_ = 0;
    return IoResult::WouldBlock;
  }
  // Close may change errno, so the cause is kept first.
  const int error = errno;
  Close();
  return Fail(error);
}

IoResult TcpSocket::FinishConnect(std::chrono::milliseconds slice) {
  if (fd_ < 0) return Fail(EBADF);
  pollfd p{fd_, POLLOUT, 0};
  const int n = ::poll(&p, 1, SliceMs(slice));
  if (n < 0 && errno != EINTR) {
    const int error = errno;
    Close();
    return Fail(error);
  }
  // A time-out or an interrupting signal leaves the connect under way, so the socket stays open
  // for another call.
  if (n <= 0) return IoResult::WouldBlock;
  // A finished connect is writable whether it worked or not: SO_ERROR tells.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) {
    Close();
    return Fail(error);
  }
  error_ = 0;
  return IoResult::Done;
}

IoResult TcpSocket::SendSome(std::string_view bytes, std::size_t& sent) {
  sent = 0;
  if (fd_ < 0) return Fail(EBADF);
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that could
    // end the process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      // May be less than asked: if 3 of 10 bytes fit, the result is Done with sent at 3, and the
      // caller sends the other 7.
      sent = static_cast<std::size_t>(n);
      error_ = 0;
      return n > 0 || bytes.empty() ? IoResult::Done : IoResult::WouldBlock;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::WouldBlock;
    error_ = errno;
    return errno == EPIPE || errno == ECONNRESET ? IoResult::Closed : IoResult::Failed;
  }
}

IoResult TcpSocket::ReceiveSome(std::string& out, std::size_t max) {
  if (fd_ < 0) return Fail(EBADF);
  const std::size_t start = out.size();
  // Room is made after the existing content and then cut to what arrived: with 5 bytes in out, a
  // max of 100 and 20 received, the size goes from 5 to 105 to 25.
  out.resize(start + max);
  for (;;) {
    const ssize_t n = ::recv(fd_, out.data() + start, max, 0);
    if (n > 0) {
      out.resize(start + static_cast<std::size_t>(n));
      error_ = 0;
      return IoResult::Done;
    }
    // Every outcome without data gives the caller's string back at its old length.
    out.resize(start);
    if (n == 0) return IoResult::Closed;
    if (errno == EINTR) {
      // The room was just cut off, so it must be restored before recv writes there again.
      out.resize(start + max);
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::WouldBlock;
    error_ = errno;
    return IoResult::Failed;
  }
}

IoResult TcpSocket::Wait(short events, std::chrono::milliseconds slice) {
  if (fd_ < 0) return Fail(EBADF);
  pollfd p{fd_, events, 0};
  const int n = ::poll(&p, 1, SliceMs(slice));
  if (n < 0) {
    if (errno == EINTR) return IoResult::WouldBlock;
    // The descriptor stays open here, unlike after a failed FinishConnect.
    return Fail(errno);
  }
  if (n == 0) return IoResult::WouldBlock;
  if (p.revents & POLLNVAL) return Fail(EBADF);
  // Errors and hang-ups count as ready: the next receive or send reports them.
  return IoResult::Done;
}

IoResult TcpSocket::WaitReadable(std::chrono::milliseconds slice) { return Wait(POLLIN, slice); }
IoResult TcpSocket::WaitWritable(std::chrono::milliseconds slice) { return Wait(POLLOUT, slice); }

}  // namespace platform::net
