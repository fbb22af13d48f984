#pragma once
// A clock and a sleeper that tests drive: sleeping advances the clock at once,
// and a timed wait on the clock ends when the clock reaches its deadline.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/time/Clock.h"

namespace testing_support {

class FakeTime final : public platform::Clock, public platform::Sleeper {
 public:
  // Installs itself as the process's clock and sleeper until destroyed.
  FakeTime();
  // Uninstalls itself; waits still under way go on in real time for what is
  // left of them.
  ~FakeTime() override;
  FakeTime(const FakeTime&) = delete;
  FakeTime& operator=(const FakeTime&) = delete;

  std::chrono::steady_clock::time_point Monotonic() const override;
  std::tm LocalTime() const override;
  bool WaitUntil(const std::shared_ptr<platform::StopState>& state, std::unique_lock<std::mutex>& lock,
                 std::chrono::steady_clock::time_point deadline) override;
  void SleepFor(std::chrono::milliseconds duration) override;

  // Moves the clock on and wakes every timed wait, so each sees the new time.
  void Advance(std::chrono::milliseconds duration);
  // Sets the local calendar time (year, month 1-12, day, hour, minute, second).
  void SetLocalTime(int year, int month, int day, int hour, int minute, int second);
  // Every sleep asked for, in order.
  std::vector<std::chrono::milliseconds> Sleeps() const;

  // Waits (real time, up to 20 s) until `threads` threads wait for a moment
  // on this clock, each having taken its deadline and seen every Advance
  // made before the call: a thread in a timed wait on the clock (WaitUntil)
  // that has looked at it since it last moved, or a worker that polls the
  // clock and has read it many times (20) more (every 10-20 ms in the
  // library's polling waits; the few reads on its way into a wait are far
  // fewer). False when time runs out first, as when the worker ended.
  bool WaitUntilPolled(int threads = 1) const;

 private:
  static constexpr std::uint64_t kNotYet = ~std::uint64_t{0};
  struct Waiter {
    std::shared_ptr<platform::StopState> state;
    std::thread::id thread;
    std::uint64_t seen;  // the clock's move count when it last looked, or kNotYet
  };

  // Wakes every timed wait. Called without mutex_ held.
  void WakeWaiters();

  mutable std::mutex mutex_;
  mutable std::condition_variable read_;  // a thread read the clock, or a waiter came or looked
  mutable std::map<std::thread::id, std::uint64_t> reads_;  // by thread, since the start
  std::chrono::steady_clock::time_point now_;
  std::time_t wall_;
  std::uint64_t moves_ = 0;  // how often the clock moved
  bool closing_ = false;
  std::vector<Waiter*> waiters_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace testing_support
