/*
 * Holds the process-wide clock and sleeper as atomic pointers that start at the system's own
 * objects. Installing swaps the pointer and deletes nothing, and a null pointer puts the system
 * object back.
 */
#include "platform/time/Clock.h"

#include <atomic>
#include <thread>

#include "platform/time/StopFlag.h"

namespace platform {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Monotonic() const override { return std::chrono::steady_clock::now(); }
  std::tm LocalTime() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  }
};

class SystemSleeper final : public Sleeper {
 public:
  void SleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

SystemClock g_systemClock;
SystemSleeper g_systemSleeper;
std::atomic<Clock*> g_clock{&g_systemClock};
std::atomic<Sleeper*> g_sleeper{&g_systemSleeper};

}  // namespace

bool Clock::WaitUntil(const std::shared_ptr<StopState>& state, std::unique_lock<std::mutex>& lock,
                      std::chrono::steady_clock::time_point deadline) {
  // The predicate is checked before sleeping and after each wake-up, so a flag already set returns
  // at once and a spurious wake-up goes on waiting. At the deadline the result is the flag's value
  // at that moment.
  return state->cv.wait_until(lock, deadline, [&] { return state->set; });
}

Clock& CurrentClock() { return *g_clock.load(); }
Sleeper& CurrentSleeper() { return *g_sleeper.load(); }
void InstallClock(Clock* clock) { g_clock.store(clock ? clock : &g_systemClock); }
void InstallSleeper(Sleeper* sleeper) { g_sleeper.store(sleeper ? sleeper : &g_systemSleeper); }

}  // namespace platform
