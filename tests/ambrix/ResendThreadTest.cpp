// The resend thread's start and stop against the thread ending on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "Ambrix/ResendThread.h"

namespace {

using namespace std::chrono_literals;

// Runs `body` on a thread of its own; a body that does not end within the
// limit has deadlocked, and nothing could join it: the run ends there.
template <class Body>
void WithinOrAbort(std::chrono::seconds limit, Body body) {
  std::packaged_task<void()> task(body);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "deadlocked: still running after %llds\n", static_cast<long long>(limit.count()));
    std::abort();
  }
  runner.join();
  done.get();
}

TEST(ResendThreadTest, StartRightAfterAPassEndedTheThreadNeverWaitsForIt) {
  std::atomic<int> held{0};
  ambrix::ResendThread resend([] { return true; }, {[&] { ++held; }, [&] { --held; }});
  WithinOrAbort(60s, [&] {
    for (int round = 1; round <= 500; ++round) {
      resend.Start();
      // Start again the moment the pass is counted, while the thread that
      // made it is still on its way out.
      while (resend.Passes() < round) std::this_thread::yield();
      resend.Start();
      ASSERT_TRUE(resend.WaitUntilIdle(10s)) << "round " << round;
      ++round;
      while (resend.Passes() < round) std::this_thread::yield();
    }
  });
  resend.Stop();
  EXPECT_EQ(held, 0);
}

}  // namespace
