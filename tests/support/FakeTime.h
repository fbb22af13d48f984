#pragma once
// A clock and a sleeper that tests drive: sleeping advances the clock at once.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/time/Clock.h"

namespace testing_support {

class FakeTime final : public platform::Clock, public platform::Sleeper {
 public:
  // Installs itself as the process's clock and sleeper until destroyed.
  FakeTime();
  ~FakeTime() override;
  FakeTime(const FakeTime&) = delete;
  FakeTime& operator=(const FakeTime&) = delete;

  std::chrono::steady_clock::time_point Monotonic() const override;
  std::tm LocalTime() const override;
  void SleepFor(std::chrono::milliseconds duration) override;

  void Advance(std::chrono::milliseconds duration);
  // Sets the local calendar time (year, month 1-12, day, hour, minute, second).
  void SetLocalTime(int year, int month, int day, int hour, int minute, int second);
  // Every sleep asked for, in order.
  std::vector<std::chrono::milliseconds> Sleeps() const;

  // Waits (real time, up to 20 s) until `threads` threads have each read the
  // clock many times (20) more. A worker waiting for a moment on this clock
  // reads it over and over (every 10-20 ms in the library's waits); the few
  // reads on its way into the wait are far fewer, so once this returns true
  // each such worker has taken its deadline and seen every Advance made
  // before the call. False when time runs out first, as when the worker ended.
  bool WaitUntilPolled(int threads = 1) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable read_;
  mutable std::map<std::thread::id, std::uint64_t> reads_;  // by thread, since the start
  std::chrono::steady_clock::time_point now_;
  std::time_t wall_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace testing_support
