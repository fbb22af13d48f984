/*
 * Runs a small TCP server inside the test process. One background thread accepts connections and
 * gives each of them to the test's handler on a further thread, where the handler uses the tools
 * below to read frames, send bytes or end the connection. Frames that were read go into a list
 * under a mutex, so the test thread can copy it while handlers still run.
 */
#include "CardServerPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace ambrix_test {
namespace {

// True with exactly count bytes, at once when count is zero; false on a close, an error or a
// timeout, whatever part had arrived.
bool ReadExactly(int fd, std::size_t count, std::string& out) {
  out.clear();
  while (out.size() < count) {
    char buffer[4096];
    // Asking for no more than is missing leaves bytes behind the frame in the socket for the next
    // read.
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - out.size()));
    if (n <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string Frame(const std::string& body) {
  char length[8];
  std::snprintf(length, sizeof length, "%04zu", body.size() + 4);
  return length + body;
}

CardServerPeer::CardServerPeer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    throw std::runtime_error("card server peer: no listener");
  port_ = ntohs(local.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

CardServerPeer::~CardServerPeer() {
  stop_ = true;
  // The acceptor is joined first because it appends to handlers_; after that the list walked next
  // can no longer change.
  acceptor_.join();
  for (std::thread& handler : handlers_) handler.join();
  ::close(listener_);
}

void CardServerPeer::Accept() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms limit lets the loop look at stop_ again when nobody connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ++connections_;
    handlers_.emplace_back([this, fd] {
      handler_(fd);
      ::close(fd);
    });
  }
}

std::vector<std::string> CardServerPeer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string CardServerPeer::ReadFrame(int fd) {
  std::string length;
  std::string rest;
  if (!ReadExactly(fd, 4, length)) return {};
  const int total = std::atoi(length.c_str());
  // The length counts its own four digits: 0031 means 27 more bytes.
  if (total < 4 || !ReadExactly(fd, static_cast<std::size_t>(total - 4), rest)) return {};
  std::lock_guard lock(mutex_);
  requests_.push_back(length + rest);
  return length + rest;
}

bool CardServerPeer::WriteAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void CardServerPeer::DrainUntilClosed(int fd) {
  char buffer[4096];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

// Takes effect at the close after the handler returns: with a linger time of zero that close sends
// a reset.
void CardServerPeer::Reset(int fd) {
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

}  // namespace ambrix_test
