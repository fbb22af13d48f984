/*
 * Carries each ring as one byte through a pipe: Ring writes a byte, Wait blocks until it has read
 * one, and WaitFor polls up to a deadline and then takes the byte through Wait. Rings made while
 * nobody waits stay in the pipe for later waits.
 */
#include "platform/sync/Doorbell.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace platform {

Doorbell::Doorbell() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  read_ = fds[0];
  write_ = fds[1];
}

Doorbell::~Doorbell() {
  if (read_ >= 0) ::close(read_);
  if (write_ >= 0) ::close(write_);
}

void Doorbell::Ring() {
  rings_.fetch_add(1, std::memory_order_release);
  const char ring = 1;
  while (::write(write_, &ring, 1) < 0 && errno == EINTR) {
  }
}

void Doorbell::Wait() {
  char ring;
  while (::read(read_, &ring, 1) < 0 && errno == EINTR) {
  }
  // Adds nothing to the count: the acquire pairs with the release in Ring.
  rings_.fetch_add(0, std::memory_order_acquire);
}

bool Doorbell::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Rounded up, so the wait never ends before its time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int wait = static_cast<int>(std::clamp<long long>(left.count(), 0, std::numeric_limits<int>::max()));
    pollfd ready{read_, POLLIN, 0};
    const int n = ::poll(&ready, 1, wait);
    if (n > 0) break;
    if (n < 0 && errno != EINTR) return false;
    // A time-out beyond INT_MAX milliseconds is polled in pieces, so an empty poll is final only
    // when no time was left.
    if (n == 0 && wait == 0) return false;
  }
  Wait();
  return true;
}

}  // namespace platform
