/*
 * Runs request and reply exchanges and checks the return code, the received head and rest, and
 * whether the connection stays open. Most tests go through SocketExchange, whose connection lives
 * in the global g_SocketComm; others call ConnectServer or a SocketComm of their own. A planned
 * fault breaks a reply of the simulated front-end in a chosen way. For time limits the exchange
 * runs on a second thread, and the test moves a fake clock once the request has arrived and the
 * clock has been polled.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include "CityFixture.h"
#include "city/FrontEndRequests.h"
#include "platform/net/TcpListener.h"

namespace {

using namespace std::chrono_literals;
using city_test::CityFixture;
using frontend_sim::Fault;
using frontend_sim::ReplyPlan;

class SocketCommTest : public CityFixture {
 protected:
  void SetUp() override {
    CityFixture::SetUp();
    city_test::ReadyCard("青岛", true);
  }

  std::string CardQuery() const { return BuildCardQuery(*g_CurrentCity, CurrentFrontEndContext()); }

  int Exchange(const std::string& message, bool quick = false) { return SocketExchange(message, head_, rest_, quick); }

  // Runs one exchange on another thread while the test moves the fake clock.
  std::future<int> ExchangeLater(const std::string& message, bool quick) {
    // The message is captured by value because the caller's string may be gone before the thread
    // runs. head_ and rest_ are written on that thread, so a test reads them after the future is
    // ready.
    return std::async(std::launch::async, [this, message, quick] { return Exchange(message, quick); });
  }

  // Still waiting after it has seen the clock move: it went on reading the
  // clock, and has not ended.
  static bool StillWaiting(const testing_support::FakeTime& time, std::future<int>& code) {
    return time.WaitUntilPolled() && code.wait_for(0s) == std::future_status::timeout;
  }

  std::string head_;
  std::string rest_;
};

TEST_F(SocketCommTest, KeepsOneConnectionAcrossExchangesAndReconnectsAfterAFailure) {
  ASSERT_EQ(Exchange(CardQuery()), 0);
  ASSERT_EQ(Exchange(CardQuery()), 0);
  EXPECT_EQ(sim_.Connections(), 1);
  EXPECT_TRUE(g_SocketComm.m_socket.IsOpen());

  sim_.Plan("1301", {"000000", Fault::Drop});
  // The failed exchange still used the first connection, so the next one brings the count to 2,
  // not 3.
  EXPECT_NE(Exchange(CardQuery()), 0);
  EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());

  ASSERT_EQ(Exchange(CardQuery()), 0);
  EXPECT_EQ(sim_.Connections(), 2);
  CloseServerSocket();
  EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());
}

TEST_F(SocketCommTest, MapsEachBrokenReplyToItsCodeAndClosesTheConnection) {
  struct Row {
    Fault fault;
    int code;
  } rows[] = {
      {Fault::HeadOnly, kHeadOnly},      // length 0006: the result code alone
      {Fault::BadLength, kHeadOnly},     // a length that is not a number
      {Fault::CutAndClose, kReplyTooShort},
      {Fault::Drop, kReplyTooShort},     // closed before the head
  };
  for (const Row& row : rows) {
    sim_.Plan("1301", {"011001", row.fault});
    EXPECT_EQ(Exchange(CardQuery()), row.code) << static_cast<int>(row.fault);
    EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());
    if (row.code == kHeadOnly) {
      // The faults that give kHeadOnly still deliver the head: 31 characters, of which the last 6
      // are the result code.
      ASSERT_EQ(head_.size(), 31u);
      EXPECT_EQ(head_.substr(25), "011001");
      EXPECT_TRUE(rest_.empty());
    }
  }
}

TEST_F(SocketCommTest, ReceivesARestLongerThanOneRead) {
  frontend_sim::ReplyContent content = sim_.Content();
  content.loadData = std::string(3000, 'D');
  sim_.SetContent(content);
  ASSERT_EQ(Exchange(BuildLoad(*g_CurrentCity, CurrentFrontEndContext())), 0);
  // 174 characters precede the load data and 132 follow it, 3306 in all.
  EXPECT_EQ(rest_.size(), 174u + 3000u + 132u);
  EXPECT_EQ(rest_.substr(174, 3000), std::string(3000, 'D'));
}

TEST_F(SocketCommTest, QuickReplyWaitEndsAfterFiveSecondsOnTheClock) {
  auto& time = UseFakeTime();
  sim_.Plan("1301", {"000000", Fault::Stall});
  auto code = ExchangeLater(CardQuery(), true);
  ASSERT_TRUE(sim_.WaitForRequests(1, 10s));
  // The exchange must have read the clock before it is moved, or its five seconds would start from
  // the later time.
  ASSERT_TRUE(time.WaitUntilPolled());
  time.Advance(4900ms);
  EXPECT_TRUE(StillWaiting(time, code));
  time.Advance(200ms);
  ASSERT_EQ(code.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(code.get(), kReplyTimedOut);
}

TEST_F(SocketCommTest, NormalReplyWaitFollowsTheTimeOutSetting) {
  auto& time = UseFakeTime();
  // The setting counts in seconds: at 11.9 s the exchange still waits, at 12.1 s it has ended.
  g_SocketComm.m_nTimeOut = 12;
  sim_.Plan("1301", {"000000", Fault::StallAfterHead});
  auto code = ExchangeLater(CardQuery(), false);
  ASSERT_TRUE(sim_.WaitForRequests(1, 10s));
  ASSERT_TRUE(time.WaitUntilPolled());
  time.Advance(11900ms);
  EXPECT_TRUE(StillWaiting(time, code));
  time.Advance(200ms);
  ASSERT_EQ(code.wait_for(10s), std::future_status::ready);
  // The head came; no byte of the rest did.
  EXPECT_EQ(code.get(), kReplyTimedOut);
  EXPECT_EQ(head_.size(), 31u);
}

TEST_F(SocketCommTest, ReplyThatStopsHalfWayIsTooShortWhenTheTimeRunsOut) {
  auto& time = UseFakeTime();
  sim_.Plan("1301", {"000000", Fault::CutAndStall});
  auto code = ExchangeLater(CardQuery(), true);
  ASSERT_TRUE(sim_.WaitForRequests(1, 10s));
  ASSERT_TRUE(time.WaitUntilPolled());
  time.Advance(5100ms);
  ASSERT_EQ(code.wait_for(10s), std::future_status::ready);
  // Part of the reply had come, so the code is kReplyTooShort and not kReplyTimedOut, though the
  // time ran out as well.
  EXPECT_EQ(code.get(), kReplyTooShort);
  EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());
}

TEST_F(SocketCommTest, RefusedConnectFailsAtOnceAsConnectFailure) {
  platform::net::TcpListener closed;
  // Listening on port 0 makes the system pick a free port; once the listener is closed, a connect
  // to that port is refused.
  ASSERT_TRUE(closed.Listen(0));
  g_wSvrPort = closed.Port();
  closed.Close();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange(CardQuery()), kConnectFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());
}

TEST_F(SocketCommTest, MissingHostOrPortIsAConnectFailure) {
  // ConnectServer is called here without SocketExchange, so the test takes the socket lock itself.
  std::lock_guard lock(g_csSocket);
  EXPECT_EQ(ConnectServer("", 5566), kConnectFailed);
  EXPECT_EQ(ConnectServer("127.0.0.1", 0), kConnectFailed);
  EXPECT_EQ(ConnectServer("no-such-host.invalid", 5566), kConnectFailed);
}

// A peer that reads everything slowly, so the client's sends come back
// partial, and counts what it got.
TEST(SocketCommSend, CompletesPartialSendsOfALargeMessage) {
  platform::net::TcpListener listener;
  ASSERT_TRUE(listener.Listen(0));
  const std::string message(4 << 20, 'M');
  std::promise<std::size_t> received;
  std::thread peer([&] {
    platform::net::TcpSocket socket;
    while (listener.Accept(socket, 50ms) != platform::net::IoResult::Done) {
    }
    std::string bytes;
    while (bytes.size() < message.size()) {
      socket.WaitReadable(50ms);
      const auto result = socket.ReceiveSome(bytes, 4096);
      // Leaving the loop lets the promise be set; otherwise a broken connection would leave the
      // test waiting in get.
      if (result == platform::net::IoResult::Closed || result == platform::net::IoResult::Failed) break;
      // Sleeps about once per 256 KiB: with 262144 bytes received the remainder is 0 and the peer
      // pauses, with 266240 it is 4096 and the loop runs on.
      if (bytes.size() % (256 << 10) < 4096) std::this_thread::sleep_for(1ms);
    }
    received.set_value(bytes.size());
  });
  SocketComm comm;
  ASSERT_TRUE(comm.Connect("127.0.0.1", listener.Port()));
  EXPECT_EQ(comm.Send(message), 0);
  EXPECT_EQ(received.get_future().get(), message.size());
  peer.join();
}

TEST(SocketCommSend, PeerThatClosedGivesASendFailureNotASignal) {
  // With the default action a SIGPIPE would kill the test process, so a send that raises it cannot
  // go unnoticed.
  std::signal(SIGPIPE, SIG_DFL);
  platform::net::TcpListener listener;
  ASSERT_TRUE(listener.Listen(0));
  SocketComm comm;
  ASSERT_TRUE(comm.Connect("127.0.0.1", listener.Port()));
  {
    platform::net::TcpSocket accepted;
    ASSERT_EQ(listener.Accept(accepted, 2000ms), platform::net::IoResult::Done);
  }
  // The peer's close has reached this end: the socket reads its end.
  ASSERT_EQ(comm.m_socket.WaitReadable(10000ms), platform::net::IoResult::Done);
  // The system may still accept the first bytes after the peer's close. A message of 4 MiB goes on
  // long enough for the failure to show within this one call.
  EXPECT_EQ(comm.Send(std::string(4 << 20, 'M')), kSendFailed);
  std::string reply;
  EXPECT_NE(comm.Recv(reply, 31, true), 0);
}

}  // namespace
