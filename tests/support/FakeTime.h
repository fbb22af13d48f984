#pragma once
// A clock and a sleeper that tests drive: sleeping advances the clock at once.
#include <chrono>
#include <ctime>
#include <mutex>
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

 private:
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point now_;
  std::time_t wall_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace testing_support
