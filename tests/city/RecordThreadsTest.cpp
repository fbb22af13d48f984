// The resend and upload threads: their timing on the clock, their order,
// and their end when the library unloads.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "CityFixture.h"
#include "city/DiagnosticRecords.h"
#include "city/RecordThreads.h"
#include "city/ResultRecord.h"
#include "platform/net/TcpSocket.h"

namespace {

using namespace std::chrono_literals;
using city_test::CityFixture;
using city_test::ReadyCard;
using frontend_sim::Fault;

class RecordThreadsTest : public CityFixture {
 protected:
  // Waits (real time) until `done` holds.
  static bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  void WriteReports(int count) {
    CommCity& city = ReadyCard("宁波", false);
    for (int i = 1; i <= count; ++i) city.ReportError("10000" + std::to_string(i), "1305");
  }

  // Returns once the front-end has served every connection made to it so
  // far to its end: it takes connections in order, so once a probe made now
  // has been taken and every connection has closed, each earlier request is
  // in sim_.Requests().
  void WaitUntilFrontEndCaughtUp() {
    const int before = sim_.Connections();
    {
      platform::net::TcpSocket probe;
      auto result = probe.StartConnect("127.0.0.1", sim_.Port());
      while (result == platform::net::IoResult::WouldBlock) result = probe.FinishConnect(50ms);
      ASSERT_EQ(result, platform::net::IoResult::Done);
      ASSERT_TRUE(sim_.WaitForConnections(before + 1, 10s));
    }
    ASSERT_TRUE(sim_.WaitForNoOpenConnection(10s));
  }

  // Unloads the library and says whether that ended within `bound` (real
  // time). When it did not, the test has failed with `what`, and the threads
  // are let go (stalls released, the clock moved on) so the test still ends.
  bool UnloadWithin(std::chrono::seconds bound, testing_support::FakeTime& time, const std::string& what) {
    auto unload = std::async(std::launch::async, [] { LibraryExit(); });
    if (unload.wait_for(bound) == std::future_status::ready) return true;
    ADD_FAILURE() << "the unload did not end within " << bound.count() << " s: " << what;
    while (unload.wait_for(20ms) != std::future_status::ready) {
      sim_.ReleaseStalls();
      time.Advance(60s);
    }
    return false;
  }

  std::vector<std::string> SentTexts() const {
    std::vector<std::string> texts;
    for (const auto& request : sim_.Requests()) texts.push_back(request.Field("text").substr(0, 35));
    return texts;
  }
};

TEST_F(RecordThreadsTest, UploadSendsEveryRecordInOrderDeletesItAndCloses) {
  WriteReports(3);
  StartUploadLogThread();
  ASSERT_TRUE(Eventually([&] { return LogFiles().empty(); }));
  EXPECT_EQ(SentTexts(), (std::vector<std::string>{"strMsg = (1305) NetWorkError = (100",
                                                   "strMsg = (1305) NetWorkError = (100",
                                                   "strMsg = (1305) NetWorkError = (100"}));
  const auto requests = sim_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(requests[i].Ok());
    EXPECT_NE(requests[i].Field("text").find("(10000" + std::to_string(i + 1) + ")"), std::string::npos);
  }
  EXPECT_TRUE(Eventually([] { return !g_SocketComm.m_socket.IsOpen(); }));
}

TEST_F(RecordThreadsTest, UploadStopsAtTheFirstFailureAndGoesOnThirtySecondsLater) {
  auto& time = UseFakeTime();
  WriteReports(3);
  sim_.Plan("1315", {"000000", Fault::None});
  sim_.Plan("1315", {"000000", Fault::Drop});
  StartUploadLogThread();
  ASSERT_TRUE(Eventually([&] { return sim_.Requests().size() == 2 && LogFiles().size() == 2; }));
  ASSERT_TRUE(time.WaitUntilPolled());
  time.Advance(29s);
  // It saw the clock at 29 s and waits on.
  ASSERT_TRUE(time.WaitUntilPolled());
  EXPECT_EQ(sim_.Requests().size(), 2u);
  time.Advance(2s);
  ASSERT_TRUE(Eventually([&] { return LogFiles().empty(); }));
  EXPECT_EQ(sim_.Requests().size(), 4u);
  // The failed record went again, ahead of the one behind it.
  const auto requests = sim_.Requests();
  const char* codes[] = {"(100001)", "(100002)", "(100002)", "(100003)"};
  for (int i = 0; i < 4; ++i) EXPECT_NE(requests[i].Field("text").find(codes[i]), std::string::npos) << i;
}

TEST_F(RecordThreadsTest, ResendTriesEveryMinuteUntilDelivered) {
  auto& time = UseFakeTime();
  ReadyCard("青岛", true).ConfirmResult();
  sim_.Plan("1311", {"000000", Fault::Drop});
  StartResendResultThread();
  ASSERT_TRUE(sim_.WaitForRequests(1, 10s));
  ASSERT_TRUE(time.WaitUntilPolled());
  time.Advance(59s);
  ASSERT_TRUE(time.WaitUntilPolled());
  EXPECT_EQ(sim_.Requests().size(), 1u);
  time.Advance(2s);
  ASSERT_TRUE(Eventually([&] { return !std::filesystem::exists(folder_ / "RESULT"); }));
  EXPECT_EQ(MessageNumbers(), (std::vector<std::string>{"1311", "1311"}));
  EXPECT_EQ(sim_.Requests()[0].raw, sim_.Requests()[1].raw);
}

TEST_F(RecordThreadsTest, ResendWithNothingPendingEndsAtOnce) {
  StartResendResultThread();
  const auto start = std::chrono::steady_clock::now();
  StopRecordThreads();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(sim_.Requests().empty());
}

TEST_F(RecordThreadsTest, UnloadEndsThreeWaitingResendThreadsAtOnceWithoutSending) {
  auto& time = UseFakeTime();  // stands still: the minute never passes
  ReadyCard("青岛", true).ConfirmResult();
  sim_.Plan("1311", {"000000", Fault::Drop}, 3);
  for (int i = 0; i < 3; ++i) StartResendResultThread();
  ASSERT_TRUE(sim_.WaitForRequests(3, 10s));
  ASSERT_TRUE(time.WaitUntilPolled(3));  // all three wait out their minute
  // It returns once the threads have ended.
  UnloadWithin(5s, time, "the resend threads still wait out their minute");
  EXPECT_EQ(sim_.Requests().size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "RESULT"));
  // A thread started after the unload would send the pending result at once;
  // a second unload joins every thread that was started.
  StartResendResultThread();
  LibraryExit();
  WaitUntilFrontEndCaughtUp();
  EXPECT_EQ(sim_.Requests().size(), 3u);
}

TEST_F(RecordThreadsTest, UnloadEndsAnExchangeUnderWay) {
  auto& time = UseFakeTime();  // stands still: no reply wait runs out
  ReadyCard("青岛", true).ConfirmResult();
  sim_.Plan("1311", {"000000", Fault::Stall});
  WriteReports(1);
  sim_.Plan("1315", {"000000", Fault::Stall});
  StartResendResultThread();
  StartUploadLogThread();
  // One thread waits for its reply, the other for the socket lock.
  ASSERT_TRUE(sim_.WaitForRequests(1, 10s));
  ASSERT_TRUE(time.WaitUntilPolled());
  UnloadWithin(5s, time, "the resend thread still waits for the front-end's reply");
  EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());
}

}  // namespace
