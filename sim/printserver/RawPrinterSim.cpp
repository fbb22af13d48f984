/*
 * Plays a network printer on a loopback port that the kernel picks. The constructor sets up the
 * listener and starts one thread; that thread accepts a connection, gathers its bytes until the
 * peer closes, and appends them to the job list under the mutex. Callers waiting for jobs sleep on
 * the condition variable. A byte written to the stop pipe ends the thread, and the destructor
 * joins it before closing the descriptors it polls.
 */
#include "sim/printserver/RawPrinterSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

RawPrinterSim::RawPrinterSim() {
  if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at 0, so getsockname is what tells which one the kernel assigned.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // errno is copied first because the close calls below may overwrite it.
    const std::string reason = std::strerror(errno);
    if (listener_ >= 0) ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    throw std::runtime_error("raw printer cannot listen: " + reason);
  }
  port_ = ntohs(address.sin_port);
  // Started last: Serve uses the listener and the pipe from its first poll.
  thread_ = std::thread([this] { Serve(); });
}

RawPrinterSim::~RawPrinterSim() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &byte, 1);
  thread_.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::string RawPrinterSim::DeviceUri() const { return "socket://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawPrinterSim::WaitForJobs(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // On a timeout the jobs so far are returned, possibly fewer than `count`; a count of 0 returns
  // at once.
  changed_.wait_for(lock, limit, [&] { return jobs_.size() >= count; });
  return jobs_;
}

// One connection at a time, as a printer takes one job at a time.
void RawPrinterSim::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string job;
    bool stopping = false;
    for (;;) {
      pollfd io[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(io, 2, -1) < 0 && errno != EINTR) break;
      if (io[1].revents & POLLIN) {
        // A stop in the middle of a job still stores the bytes read so far, then ends the thread.
        stopping = true;
        break;
      }
      char buffer[4096];
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      // 0 is the peer's orderly close and a negative value an error; either ends the job, so a
      // connection that sent nothing counts as an empty job.
      if (got <= 0) break;
      job.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(connection);
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
    if (stopping) return;
  }
}

}  // namespace sim
