#include "support/FakeTime.h"

namespace testing_support {

FakeTime::FakeTime() : now_(std::chrono::steady_clock::now()), wall_(std::time(nullptr)) {
  platform::InstallClock(this);
  platform::InstallSleeper(this);
}

FakeTime::~FakeTime() {
  platform::InstallClock(nullptr);
  platform::InstallSleeper(nullptr);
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

void FakeTime::SleepFor(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  sleeps_.push_back(duration);
  now_ += duration;
  wall_ += std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

void FakeTime::Advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
  wall_ += std::chrono::duration_cast<std::chrono::seconds>(duration).count();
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

bool FakeTime::WaitUntilPolled(int threads) const {
  constexpr std::uint64_t kReads = 20;
  std::unique_lock lock(mutex_);
  const auto before = reads_;
  const auto polled = [&] {
    int count = 0;
    for (const auto& [thread, reads] : reads_) {
      const auto it = before.find(thread);
      if (reads - (it == before.end() ? 0 : it->second) >= kReads) ++count;
    }
    return count >= threads;
  };
  return read_.wait_for(lock, std::chrono::seconds(20), polled);
}

}  // namespace testing_support
