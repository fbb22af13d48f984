// Timed waits on the clock seam: they sleep to their deadline on the system
// clock, end at once when the flag is set, and on the test clock end when the
// clock reaches the deadline (and only then).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/time/StopFlag.h"
#include "support/FakeTime.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// A wait on another thread; its result as a future.
std::future<bool> WaitOnAnotherThread(platform::StopFlag& flag, std::chrono::milliseconds duration) {
  return std::async(std::launch::async, [&flag, duration] { return flag.WaitFor(duration); });
}

TEST(StopFlag, OnTheSystemClockAWaitRunsToItsDeadline) {
  platform::StopFlag flag;
  const auto start = Steady::now();
  EXPECT_FALSE(flag.WaitFor(30ms));
  EXPECT_GE(Steady::now() - start, 30ms);
}

TEST(StopFlag, ASetFlagEndsWaitsAtOnceUntilCleared) {
  platform::StopFlag flag;
  flag.Set();
  EXPECT_TRUE(flag.IsSet());
  const auto start = Steady::now();
  EXPECT_TRUE(flag.WaitFor(std::chrono::hours(1)));
  EXPECT_LT(Steady::now() - start, 10s);
  flag.Clear();
  EXPECT_FALSE(flag.IsSet());
  EXPECT_FALSE(flag.WaitFor(1ms));
}

TEST(StopFlag, SettingWakesEveryWaiter) {
  testing_support::FakeTime time;  // stands still: only the flag can end the waits
  platform::StopFlag flag;
  std::vector<std::future<bool>> waits;
  for (int i = 0; i < 3; ++i) waits.push_back(WaitOnAnotherThread(flag, 60000ms));
  ASSERT_TRUE(time.WaitUntilPolled(3));
  flag.Set();
  for (auto& wait : waits) {
    ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(wait.get());
  }
}

TEST(StopFlag, OnTheTestClockAWaitEndsWhenTheClockReachesItsDeadline) {
  testing_support::FakeTime time;
  platform::StopFlag flag;
  auto wait = WaitOnAnotherThread(flag, 30000ms);
  ASSERT_TRUE(time.WaitUntilPolled());
  time.Advance(29999ms);
  // It woke, looked at the clock and waits again: a millisecond is missing.
  ASSERT_TRUE(time.WaitUntilPolled());
  EXPECT_EQ(wait.wait_for(0ms), std::future_status::timeout);
  time.Advance(1ms);
  ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(wait.get());
}

TEST(StopFlag, ASleepOnTheTestClockMovesItForTheWaitsToo) {
  testing_support::FakeTime time;
  platform::StopFlag flag;
  auto wait = WaitOnAnotherThread(flag, 1000ms);
  ASSERT_TRUE(time.WaitUntilPolled());
  platform::SleepFor(1000ms);
  ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(wait.get());
}

TEST(StopFlag, AWaitOutlivesTheTestClockInRealTime) {
  platform::StopFlag flag;
  std::future<bool> wait;
  Steady::time_point gone;
  {
    testing_support::FakeTime time;
    wait = WaitOnAnotherThread(flag, 200ms);
    ASSERT_TRUE(time.WaitUntilPolled());
    gone = Steady::now();
  }
  // The rest of the wait, all of its 200 ms, runs on the system clock.
  ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
  EXPECT_GE(Steady::now() - gone, 200ms);
  EXPECT_FALSE(wait.get());

  // And a flag still ends such a wait.
  {
    testing_support::FakeTime time;
    wait = WaitOnAnotherThread(flag, 60000ms);
    ASSERT_TRUE(time.WaitUntilPolled());
  }
  flag.Set();
  ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(wait.get());
}

}  // namespace
