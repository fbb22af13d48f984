#pragma once
// How a simulated peer's program runs until it is stopped: SIGINT and SIGTERM
// are blocked (make the object before any thread starts, so every thread
// inherits the mask) and Wait returns when one of them comes.
#include <csignal>

namespace sim {

class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }

  void Wait() const {
    int received = 0;
    sigwait(&signals_, &received);
  }

 private:
  sigset_t signals_;
};

}  // namespace sim
