#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sync/Event.h"

namespace {

using namespace std::chrono_literals;

TEST(Event, AutoResetReleasesOneWaitAndClears) {
  platform::Event event;
  EXPECT_FALSE(event.WaitFor(1ms));
  event.Set();
  EXPECT_TRUE(event.WaitFor(0ms));
  EXPECT_FALSE(event.WaitFor(1ms));
}

TEST(Event, ManualResetStaysSignalledUntilCleared) {
  platform::Event event(platform::Event::Reset::Manual);
  event.Set();
  EXPECT_TRUE(event.WaitFor(0ms));
  EXPECT_TRUE(event.WaitFor(0ms));
  event.Clear();
  EXPECT_FALSE(event.WaitFor(1ms));
}

// Waits on other threads, each with a time-out far longer than any test
// bound, so a wait that ends in time ended because of a Set.
class Waiters {
 public:
  Waiters(platform::Event& event, int count) {
    for (int i = 0; i < count; ++i) {
      auto promise = std::make_shared<std::promise<bool>>();
      results_.push_back(promise->get_future());
      threads_.emplace_back([&event, promise] { promise->set_value(event.WaitFor(60s)); });
    }
  }
  ~Waiters() {
    for (auto& thread : threads_) thread.join();
  }
  // How many waits have ended, after waiting up to 10 s for `count` of them.
  int Ended(int count) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    int ended = 0;
    for (auto& result : results_)
      if (result.wait_until(end) == std::future_status::ready && ++ended == count) break;
    return ended;
  }
  bool AllSignalled() {
    for (auto& result : results_)
      if (!result.get()) return false;
    return true;
  }

 private:
  std::vector<std::future<bool>> results_;
  std::vector<std::thread> threads_;
};

TEST(Event, AutoResetSetReleasesOneWaiterAtATime) {
  platform::Event event;
  Waiters waiters(event, 2);
  event.Set();
  EXPECT_GE(waiters.Ended(1), 1);
  event.Set();
  EXPECT_EQ(waiters.Ended(2), 2);
  EXPECT_TRUE(waiters.AllSignalled());
  // Two sets, two waits: had one set released both, the second would remain.
  EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(Event, ManualResetSetReleasesEveryWaiter) {
  platform::Event event(platform::Event::Reset::Manual);
  Waiters waiters(event, 3);
  event.Set();
  EXPECT_EQ(waiters.Ended(3), 3);
  EXPECT_TRUE(waiters.AllSignalled());
  EXPECT_TRUE(event.WaitFor(0ms));
}

}  // namespace
