#include "support/FakeTime.h"

#include <algorithm>

#include "platform/time/StopFlag.h"

namespace testing_support {

FakeTime::FakeTime() : now_(std::chrono::steady_clock::now()), wall_(std::time(nullptr)) {
  platform::InstallClock(this);
  platform::InstallSleeper(this);
}

FakeTime::~FakeTime() {
  platform::InstallClock(nullptr);
  platform::InstallSleeper(nullptr);
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  WakeWaiters();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiters_.empty(); });
}

std::chrono::steady_clock::time_point FakeTime::Monotonic() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::tm FakeTime::LocalTime() const {
  std::lock_guard lock(mutex_);
  std::tm local{};
  localtime_r(&wall_, &local);
  return local;
}

bool FakeTime::WaitUntil(const std::shared_ptr<platform::StopState>& state, std::unique_lock<std::mutex>& lock,
                         std::chrono::steady_clock::time_point deadline) {
  Waiter self{state, kNotYet};
  std::chrono::steady_clock::duration left{0};
  bool closing = false;
  {
    std::lock_guard guard(mutex_);
    waiters_.push_back(&self);
  }
  for (;;) {
    if (state->set) break;
    {
      std::lock_guard guard(mutex_);
      if (closing_) {
        closing = true;
        left = deadline - now_;
        break;
      }
      if (now_ >= deadline) break;
      self.seen = moves_;
      changed_.notify_all();
    }
    // Advance takes the state's mutex before it notifies, so it cannot slip
    // in between the look at the clock above and this wait.
    state->cv.wait(lock);
  }
  {
    std::lock_guard guard(mutex_);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
    // Under the lock: once it is released the destructor may end.
    changed_.notify_all();
  }
  if (closing) return state->cv.wait_for(lock, left, [&] { return state->set; });
  return state->set;
}

void FakeTime::SleepFor(std::chrono::milliseconds duration) {
  {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
    now_ += duration;
    wall_ += std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    ++moves_;
  }
  WakeWaiters();
}

void FakeTime::Advance(std::chrono::milliseconds duration) {
  {
    std::lock_guard lock(mutex_);
    now_ += duration;
    wall_ += std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    ++moves_;
  }
  WakeWaiters();
}

void FakeTime::WakeWaiters() {
  std::vector<std::shared_ptr<platform::StopState>> states;
  {
    std::lock_guard lock(mutex_);
    for (const Waiter* waiter : waiters_) states.push_back(waiter->state);
  }
  for (const auto& state : states) {
    std::lock_guard lock(state->mutex);
    state->cv.notify_all();
  }
}

void FakeTime::SetLocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  std::lock_guard lock(mutex_);
  wall_ = std::mktime(&local);
}

std::vector<std::chrono::milliseconds> FakeTime::Sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

bool FakeTime::WaitUntilWaiting(int threads) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
    const auto settled = std::count_if(waiters_.begin(), waiters_.end(),
                                       [&](const Waiter* waiter) { return waiter->seen == moves_; });
    return settled >= threads;
  });
}

}  // namespace testing_support
