/*
 * Keeps one flag under a mutex, on which waiters sleep through a condition variable; a Set that
 * finds no waiter stays for the next one.
 */
#include "platform/sync/Event.h"

namespace platform {

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  if (mode_ == Reset::Manual)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Clear() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
  // Cleared under the same lock that saw it set, so one Set lets one waiter through.
  if (mode_ == Reset::Auto) signalled_ = false;
  return true;
}

void Event::Wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return signalled_; });
  if (mode_ == Reset::Auto) signalled_ = false;
}

}  // namespace platform
