#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>
#include <vector>

#include "protocol/ProtocolSettings.h"
#include "support/FakeTime.h"
#include "terminal/CommonFunc.h"

namespace {

class GetDateTimeTest : public testing::Test {
 protected:
  void SetUp() override { g_strWorkDate.Set({}); }
  void TearDown() override { g_strWorkDate.Set({}); }
  testing_support::FakeTime time_;
};

TEST_F(GetDateTimeTest, FillsTheWorkingDateOnFirstUse) {
  time_.SetLocalTime(2025, 3, 9, 7, 5, 3);
  EXPECT_EQ(GetDateTime(), "20250309070503");
  EXPECT_EQ(g_strWorkDate.Get(), "20250309");
}

TEST_F(GetDateTimeTest, KeepsTheFirstDayAfterMidnight) {
  time_.SetLocalTime(2025, 12, 31, 23, 59, 58);
  EXPECT_EQ(GetDateTime(), "20251231235958");
  time_.SetLocalTime(2026, 1, 1, 0, 0, 2);
  EXPECT_EQ(GetDateTime(), "20251231000002");
}

TEST_F(GetDateTimeTest, FollowsTheDateOfTheFrontEnd) {
  time_.SetLocalTime(2025, 3, 9, 23, 59, 59);
  GetDateTime();
  g_strWorkDate.Set("20250310");  // a front-end reply's date
  EXPECT_EQ(GetDateTime(), "20250310235959");
}

TEST_F(GetDateTimeTest, FirstUseNeverOverwritesADateSetMeanwhile) {
  time_.SetLocalTime(2025, 3, 9, 12, 0, 0);
  // Each round: three first uses race one front-end reply on an empty date.
  // Rounds go on for two seconds (at least a hundred of them): thousands on
  // an idle machine, enough to catch a check and fill done in two steps,
  // and never past the suite's time limit on a loaded one.
  std::atomic<bool> more{true};
  std::barrier sync(5);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&sync, &more, i] {
      for (;;) {
        sync.arrive_and_wait();
        if (!more) return;
        if (i == 0) {
          g_strWorkDate.Set("20300101");
        } else {
          GetDateTime();
        }
        sync.arrive_and_wait();
      }
    });
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int rounds = 0;
  int lost = 0;
  for (;;) {
    g_strWorkDate.Set({});
    more = rounds < 100 || std::chrono::steady_clock::now() < end;
    sync.arrive_and_wait();
    if (!more) break;
    sync.arrive_and_wait();
    ++rounds;
    // Whatever the order, the front-end's date is the one left.
    if (g_strWorkDate.Get() != "20300101") ++lost;
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(lost, 0) << "in " << rounds << " rounds";
  g_strWorkDate.Set("20300101");
  EXPECT_EQ(GetDateTime(), "20300101120000");
}

}  // namespace
