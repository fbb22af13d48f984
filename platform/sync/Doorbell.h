#pragma once
// A doorbell between two threads: one rings, the other waits for the ring.
// Rings are counted; each wait takes one. It runs on a pipe, because a
// thread that rings and then waits for its own bell lets the kernel run the
// woken thread at once on the CPU it gives up (a synchronous wake-up): a
// hand-over to a worker and back then costs two context switches on one
// CPU, where a futex wakes the other thread on another one.
#include <atomic>
#include <chrono>

namespace platform {

class Doorbell {
 public:
  Doorbell();
  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // False when no pipe could be made (no descriptors left): nothing works.
  bool Usable() const { return read_ >= 0; }

  void Ring();
  void Wait();
  // False when `timeout` passes without a ring.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  int read_ = -1;
  int write_ = -1;
  // Counts the rings, so that what the ringing thread wrote before it rang
  // is ordered before what the woken thread reads, as the pipe orders it.
  std::atomic<unsigned> rings_{0};
};

}  // namespace platform
