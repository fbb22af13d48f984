// The module's page turns: one call at a time, in the order they came, each
// waiting at most until its deadline on the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Ambrix/PageTurns.h"
#include "support/FakeTime.h"

namespace {

using namespace std::chrono_literals;

TEST(PageTurns, WaitingCallersGetTheTurnInTheOrderTheyCame) {
  testing_support::FakeTime time;
  ambrix::PageTurns turns;
  ASSERT_TRUE(turns.Take(time.Monotonic()));

  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> order;
  std::vector<std::thread> callers;
  for (int caller = 1; caller <= 3; ++caller) {
    callers.emplace_back([&, caller] {
      const ambrix::PageTurn turn(turns, 60s);
      std::lock_guard lock(mutex);
      order.push_back(turn ? caller : -caller);
      done.notify_all();
    });
    // Each waits before the next comes.
    EXPECT_TRUE(time.WaitUntilPolled(caller));
  }
  turns.Release();
  // The clock stands still: only the releases wake them (real time bound).
  {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, 10s, [&] { return order.size() == 3; })) {
      ADD_FAILURE() << "a release did not wake the next caller: " << order.size()
                    << " of 3 callers had their turn within 10 s";
      lock.unlock();
      time.Advance(60s);  // their deadlines pass: they go without
    }
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // All gone: the turn is free.
  EXPECT_TRUE(turns.Take(time.Monotonic()));
  turns.Release();
}

TEST(PageTurns, CallerThatWaitsPastItsDeadlineGoesWithoutAndLeavesTheQueue) {
  testing_support::FakeTime time;
  ambrix::PageTurns turns;
  ASSERT_TRUE(turns.Take(time.Monotonic()));
  // A deadline already past: no wait at all.
  EXPECT_FALSE(turns.Take(time.Monotonic()));

  bool got = true;
  std::thread late([&] { got = static_cast<bool>(ambrix::PageTurn(turns, 5000ms)); });
  EXPECT_TRUE(time.WaitUntilPolled(1));
  time.Advance(4999ms);
  EXPECT_TRUE(time.WaitUntilPolled(1));  // still waiting
  time.Advance(1ms);
  late.join();
  EXPECT_FALSE(got);

  // The late caller is no longer in line: the release frees the turn.
  turns.Release();
  EXPECT_TRUE(turns.Take(time.Monotonic()));
  turns.Release();
}

}  // namespace
