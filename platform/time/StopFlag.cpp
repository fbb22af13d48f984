/*
 * Guards a shared flag with its mutex and leaves the timed waiting to the current clock, which
 * gets the state, the held lock and a deadline.
 */
#include "platform/time/StopFlag.h"

#include "platform/time/Clock.h"

namespace platform {

void StopFlag::Set() {
  {
    std::lock_guard lock(state_->mutex);
    state_->set = true;
  }
  state_->cv.notify_all();
}

void StopFlag::Clear() {
  std::lock_guard lock(state_->mutex);
  state_->set = false;
}

bool StopFlag::IsSet() const {
  std::lock_guard lock(state_->mutex);
  return state_->set;
}

bool StopFlag::WaitFor(std::chrono::milliseconds duration) {
  Clock& clock = CurrentClock();
  // Computed before locking, so time spent waiting for the mutex counts towards `duration`.
  const auto deadline = clock.Monotonic() + duration;
  std::unique_lock lock(state_->mutex);
  return clock.WaitUntil(state_, lock, deadline);
}

}  // namespace platform
