// The hand-over bell of the reader device's worker: counted rings, waits
// bounded in time, and what one thread wrote before it rang seen by the other.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sync/Doorbell.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

TEST(Doorbell, EachWaitTakesOneRing) {
  platform::Doorbell bell;
  ASSERT_TRUE(bell.Usable());
  bell.Ring();
  bell.Ring();
  EXPECT_TRUE(bell.WaitFor(0ms));
  EXPECT_TRUE(bell.WaitFor(0ms));
  EXPECT_FALSE(bell.WaitFor(0ms));
}

TEST(Doorbell, AWaitWithoutARingEndsAtItsTimeNotBefore) {
  platform::Doorbell bell;
  const auto start = Steady::now();
  EXPECT_FALSE(bell.WaitFor(30ms));
  EXPECT_GE(Steady::now() - start, 30ms);
}

// A worker and its caller in strict turns, as the reader device runs them:
// each side writes a plain value, rings, and the other side reads it.
TEST(Doorbell, HandsDataBackAndForthInTurns) {
  platform::Doorbell work;
  platform::Doorbell done;
  int command = 0;
  int reply = 0;
  constexpr int kTurns = 2000;
  std::thread worker([&] {
    for (int i = 0; i < kTurns; ++i) {
      work.Wait();
      reply = command * 2;
      done.Ring();
    }
  });
  int wrong = 0;
  int lost = 0;
  for (int i = 1; i <= kTurns; ++i) {
    command = i;
    work.Ring();
    if (!done.WaitFor(10s)) {
      ++lost;
      break;
    }
    if (reply != 2 * i) ++wrong;
  }
  worker.join();
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
