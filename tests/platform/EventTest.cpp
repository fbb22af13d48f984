#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

TEST(Event, WakesAWaiterOnAnotherThread) {
  platform::Event event;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    event.Wait();
    woke = true;
  });
  event.Set();
  waiter.join();
  EXPECT_TRUE(woke);
}

}  // namespace
