#pragma once
// A flag that ends timed waits: a thread waits for it up to a moment of the
// seam's clock, and setting it wakes every waiter at once. Nothing polls: the
// wait sleeps to its deadline, and a test clock that jumps wakes it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

// What the waits block on. Shared, so a clock that wakes waiters can keep it
// alive while it does.
struct StopState {
  std::mutex mutex;
  std::condition_variable cv;
  bool set = false;
};

class StopFlag {
 public:
  StopFlag() : state_(std::make_shared<StopState>()) {}
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  // Sets the flag and wakes every wait; it stays set until Clear.
  void Set();
  void Clear();
  bool IsSet() const;

  // Waits until the flag is set or `duration` has passed on the current
  // clock; true when it was set (also when it was set before the call).
  bool WaitFor(std::chrono::milliseconds duration);

 private:
  std::shared_ptr<StopState> state_;
};

}  // namespace platform
