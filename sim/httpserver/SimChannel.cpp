/*
 * Moves bytes over one accepted socket, plain or through OpenSSL. Handshake must succeed before
 * Read and Write are used on TLS. Each TLS call is tried first and, when it cannot go on,
 * WaitForTls turns OpenSSL's reason into a poll on the socket and the stop pipe, after which the
 * call is repeated. Plain reads poll first and then receive.
 */
#include "sim/httpserver/SimChannel.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace sim {
namespace {

// OpenSSL writes with write(2): a peer that hung up would raise SIGPIPE.
// The signal is held back on this thread for the call and dropped after.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
  }
  ~SigpipeHeld() {
    // A zero timeout only collects what is already pending. This must happen before the old mask
    // returns, or the held signal would be delivered then.
    const timespec none{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t saved_;
};

}  // namespace

SimChannel::SimChannel(int socket, ssl_ctx_st* tls, int stopFd) : socket_(socket), stopFd_(stopFd) {
  // Only TLS sockets become non-blocking: OpenSSL must return instead of blocking, so that the
  // wait happens in Wait, where the stop pipe is seen.
  if (tls == nullptr) return;
  ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
  ssl_ = SSL_new(tls);
  if (ssl_ != nullptr) SSL_set_fd(ssl_, socket_);
}

SimChannel::~SimChannel() {
  if (ssl_ != nullptr) {
    SigpipeHeld held;
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  ::shutdown(socket_, SHUT_RDWR);
  ::close(socket_);
}

bool SimChannel::Wait(short events) const {
  pollfd fds[2] = {{socket_, events, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // Stopping wins even when the socket is ready too.
    if (ready < 0 || (fds[1].revents & POLLIN)) return false;
    // Hang-up and error count as ready; the next call on the socket then reports them.
    if (fds[0].revents != 0) return true;
  }
}

bool SimChannel::WaitForTls(int result) const {
  // The direction comes from OpenSSL, as a TLS read may need to write and a write to read.
  switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ: return Wait(POLLIN);
    case SSL_ERROR_WANT_WRITE: return Wait(POLLOUT);
    default: return false;
  }
}

bool SimChannel::Handshake() {
  if (ssl_ == nullptr) return true;
  SigpipeHeld held;
  for (;;) {
    const int result = SSL_accept(ssl_);
    if (result == 1) return true;
    if (!WaitForTls(result)) return false;
  }
}

std::size_t SimChannel::Read(char* buffer, std::size_t size) {
  if (ssl_ == nullptr) {
    if (!Wait(POLLIN)) return 0;
    for (;;) {
      const ssize_t got = ::recv(socket_, buffer, size, 0);
      if (got < 0 && errno == EINTR) continue;
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
  }
  SigpipeHeld held;
  for (;;) {
    const int got = SSL_read(ssl_, buffer, static_cast<int>(size));
    if (got > 0) return static_cast<std::size_t>(got);
    if (!WaitForTls(got)) return 0;
  }
}

bool SimChannel::Write(const char* data, std::size_t size) {
  if (ssl_ == nullptr) {
    while (size > 0) {
      // MSG_NOSIGNAL does for plain sockets what SigpipeHeld does for TLS.
      const ssize_t sent = ::send(socket_, data, size, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }
  SigpipeHeld held;
  while (size > 0) {
    // After a wait OpenSSL expects the same data and size again; both move on only after a
    // success.
    const int sent = SSL_write(ssl_, data, static_cast<int>(size));
    if (sent > 0) {
      data += sent;
      size -= static_cast<std::size_t>(sent);
    } else if (!WaitForTls(sent)) {
      return false;
    }
  }
  return true;
}

}  // namespace sim
