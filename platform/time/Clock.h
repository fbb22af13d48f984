#pragma once
// The clock and sleeper seam: every wait and every reading of the time goes
// through here, so tests can run the real figures fast and fix the date.
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>

namespace platform {

struct StopState;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point Monotonic() const = 0;
  // Local calendar time (what localtime gives on Windows' GetLocalTime).
  virtual std::tm LocalTime() const = 0;
  // Blocks until `state` is set or this clock reaches `deadline`; the caller
  // holds `lock` on the state's mutex, and holds it again on return. True
  // when the state is set. The system's clock sleeps to the deadline; a clock
  // that jumps wakes its waiters when it moves.
  virtual bool WaitUntil(const std::shared_ptr<StopState>& state, std::unique_lock<std::mutex>& lock,
                         std::chrono::steady_clock::time_point deadline);
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

// The process's clock and sleeper: the system's unless a test installed its
// own. The returned references stay valid until the next Install call.
Clock& CurrentClock();
Sleeper& CurrentSleeper();

// Installs a replacement (nullptr restores the system's). For tests; the
// caller keeps ownership and must outlive its use.
void InstallClock(Clock* clock);
void InstallSleeper(Sleeper* sleeper);

inline void SleepFor(std::chrono::milliseconds duration) { CurrentSleeper().SleepFor(duration); }

}  // namespace platform
