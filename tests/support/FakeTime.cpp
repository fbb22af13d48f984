/*
 * Holds a steady time and a calendar time that tests move by hand and that sleeping code moves at
 * once. A timed wait registers itself, then blocks on its stop state's condition variable until
 * the stop is set or the fake time reaches the deadline; each advance or sleep wakes the
 * registered waits to look again. Where two locks are held together, the stop state's mutex is
 * taken before mutex_.
 */
#include "support/FakeTime.h"

#include <algorithm>
#include <set>

#include "platform/time/StopFlag.h"

namespace testing_support {

FakeTime::FakeTime() : now_(std::chrono::steady_clock::now()), wall_(std::time(nullptr)) {
  platform::InstallClock(this);
  platform::InstallSleeper(this);
}

// Closing is set before the wake-up, so each woken wait sees it and takes itself off the list; the
// destructor ends only once that list is empty.
FakeTime::~FakeTime() {
  platform::InstallClock(nullptr);
  platform::InstallSleeper(nullptr);
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  WakeWaiters();
  std::unique_lock lock(mutex_);
  read_.wait(lock, [this] { return waiters_.empty(); });
}

std::chrono::steady_clock::time_point FakeTime::Monotonic() const {
  std::chrono::steady_clock::time_point now;
  {
    std::lock_guard lock(mutex_);
    ++reads_[std::this_thread::get_id()];
    now = now_;
  }
  read_.notify_all();
  return now;
}

std::tm FakeTime::LocalTime() const {
  std::lock_guard lock(mutex_);
  std::tm local{};
  localtime_r(&wall_, &local);
  return local;
}

bool FakeTime::WaitUntil(const std::shared_ptr<platform::StopState>& state, std::unique_lock<std::mutex>& lock,
                         std::chrono::steady_clock::time_point deadline) {
  // waiters_ holds a pointer to this local, so it must be taken out again before the return.
  Waiter self{state, std::this_thread::get_id(), kNotYet};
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
      read_.notify_all();
    }
    // Advance takes the state's mutex before it notifies, so it cannot slip
    // in between the look at the clock above and this wait.
    state->cv.wait(lock);
  }
  {
    std::lock_guard guard(mutex_);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
    // Under the lock: once it is released the destructor may end.
    read_.notify_all();
  }
  // Only locals and the stop state are used here, because the FakeTime may already be gone.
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
  // The states are copied so that mutex_ is free before a state's mutex is taken; holding both
  // here could deadlock with WaitUntil.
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
  // The -1 lets mktime work out daylight saving itself.
  local.tm_isdst = -1;
  std::lock_guard lock(mutex_);
  wall_ = std::mktime(&local);
}

std::vector<std::chrono::milliseconds> FakeTime::Sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

bool FakeTime::WaitUntilPolled(int threads) const {
  constexpr std::uint64_t kReads = 20;
  std::unique_lock lock(mutex_);
  // Reads count from this snapshot: a thread at 35 now is ready at 55, one not yet seen at 20.
  const auto before = reads_;
  const auto polled = [&] {
    // A set, so a thread that both waits and polls counts once.
    std::set<std::thread::id> ready;
    for (const Waiter* waiter : waiters_)
      if (waiter->seen == moves_) ready.insert(waiter->thread);
    for (const auto& [thread, reads] : reads_) {
      const auto it = before.find(thread);
      if (reads - (it == before.end() ? 0 : it->second) >= kReads) ready.insert(thread);
    }
    return static_cast<int>(ready.size()) >= threads;
  };
  return read_.wait_for(lock, std::chrono::seconds(20), polled);
}

}  // namespace testing_support
