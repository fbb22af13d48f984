/*
 * Connects the simulated terminal to vpcd over a loopback TCP socket. Start connects and launches
 * a thread running Serve, which reads length-prefixed messages, passes commands to the terminal
 * and writes back the replies. Stop breaks the connection and joins that thread, and the
 * destructor calls it.
 */
#include "VpcdCard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sim {
namespace {

// The driver writes a message's length and its bytes apart; an immediate
// acknowledgement lets its second write go at once instead of after the
// delayed one (some 40 ms each way). The kernel clears the flag now and then.
void AckAtOnce(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

bool ReadAll(int fd, uint8_t* buffer, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    AckAtOnce(fd);
    const ssize_t n = ::recv(fd, buffer + got, length - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed; a message cut off halfway counts as failed.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* buffer, std::size_t length) {
  std::size_t sent = 0;
  while (sent < length) {
    // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would
    // end the process.
    const ssize_t n = ::send(fd, buffer + sent, length - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool SendMessage(int fd, const Bytes& payload) {
  if (payload.size() > 0xFFFF) return false;
  // Big-endian length: 300 bytes are announced as 01 2C.
  const uint8_t header[2] = {static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
  return WriteAll(fd, header, 2) && WriteAll(fd, payload.data(), payload.size());
}

}  // namespace

VpcdCard::VpcdCard(std::shared_ptr<TerminalSim> terminal, uint16_t port)
    : terminal_(std::move(terminal)), port_(port) {}

VpcdCard::~VpcdCard() { Stop(); }

bool VpcdCard::Start(std::chrono::milliseconds limit) {
  // Even after the connection has ended by itself the thread stays joinable, so Stop must come
  // before a new connection.
  if (thread_.joinable()) return serving_;
  // vpcd is a real daemon's driver: its start-up takes real time.
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      fd_ = fd;
      break;
    }
    ::close(fd);
    // Tested after an attempt, so even a zero limit tries once.
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Set before the thread starts; otherwise a Serve that ends at once could have its false
  // overwritten.
  serving_ = true;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void VpcdCard::Stop() {
  // The order below matters: shutdown wakes a blocked recv, the release frees a command hanging in
  // the terminal, and the descriptor is closed only after the join, when the thread no longer uses
  // it.
  if (!thread_.joinable()) return;
  ::shutdown(fd_, SHUT_RDWR);
  terminal_->ReleaseHangs();
  thread_.join();
  ::close(fd_);
  fd_ = -1;
  serving_ = false;
}

void VpcdCard::Serve() {
  bool up = true;
  while (up) {
    uint8_t header[2];
    if (!ReadAll(fd_, header, 2)) break;
    const std::size_t length = static_cast<std::size_t>(header[0]) << 8 | header[1];
    Bytes payload(length);
    if (length > 0 && !ReadAll(fd_, payload.data(), length)) break;
    // A single byte is a control code; any other length, zero included, goes to the terminal as a
    // command.
    if (length != 1) {
      up = SendMessage(fd_, terminal_->Process(payload, TerminalSim::Face::Pcsc));
      continue;
    }
    switch (payload[0]) {
      case 0:  // power off
      case 1:  // power on
      case 2:  // reset
        terminal_->Reset();
        break;
      // Of the control codes, only this one sends a reply.
      case 4: up = SendMessage(fd_, terminal_->Atr()); break;
      default: break;
    }
  }
  serving_ = false;
}

}  // namespace sim
