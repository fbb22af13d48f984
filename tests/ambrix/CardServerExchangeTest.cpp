// The connection to the card server through the card manager's exchange,
// against a real TCP peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Ambrix/CityManager.h"
#include "Ambrix/ControlSettings.h"
#include "Ambrix/SocketComm.h"
#include "CardServerPeer.h"
#include "SyntheticFirmware.h"
#include "platform/net/TcpListener.h"
#include "platform/settings/OperatorSettings.h"
#include "support/TestAppFolder.h"

namespace {

using ambrix_test::CardServerPeer;
using ambrix_test::Frame;
using namespace std::chrono_literals;

// The thread `tid` of this process sleeps in a futex wait: it waits on a
// lock (or a condition) held by another thread.
bool WaitsOnALock(pid_t tid) {
  if (tid == 0) return false;
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  // The file starts with the number of the system call the thread is blocked in. For a running
  // thread it holds a word instead, which does not read as a number and gives false.
  return static_cast<bool>(file >> number) && number == SYS_futex;
}

class CardServerExchangeTest : public testing::Test {
 protected:
  // The settings are global to the process, so this test's port and folder must not reach the next
  // one.
  void TearDown() override { ambrix::LoadControlSettings(platform::OperatorSettings{}); }

  // The card server of the settings is at `port`; replies wait at most 1 s.
  ambrix::CityManager& Manager(std::uint16_t port) {
    sim::AppendOperatorSettings(folder_ / "operator.xml",
                                "<AmbrixServerPort>" + std::to_string(port) + "</AmbrixServerPort>"
                                "<AmbrixResultFolder>" + (folder_ / "state").string() + "</AmbrixResultFolder>");
    ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder_ / "operator.xml"));
    manager_ = std::make_unique<ambrix::CityManager>();
    manager_->SetServerTimeOut(1);
    return *manager_;
  }

  int Exchange(const std::string& message) { return manager_->CardServerExchange(message, length_, reply_); }

  testing_support::TestAppFolder folder_;
  std::unique_ptr<ambrix::CityManager> manager_;
  std::string length_;
  std::string reply_;
};

TEST_F(CardServerExchangeTest, RefusedConnectIs800001) {
  std::uint16_t port = 0;
  {
    // The listener only finds a free port. It closes at the end of the block, which leaves nobody
    // listening there, so the connect is refused.
    platform::net::TcpListener closed;
    ASSERT_TRUE(closed.Listen());
    port = closed.Port();
  }
  Manager(port);
  EXPECT_EQ(Exchange(Frame("REQUEST")), ambrix::kConnectFailed);
}

// A length field counts its own four characters, so 0003 is too small and 0020 announces 16 more,
// of which 6 come. The time-out code is given only when no byte arrived; after a part of the
// reply, a stall gives the same code as a close. DrainUntilClosed keeps the connection open, so
// those rows end by the 1 s wait.
TEST_F(CardServerExchangeTest, EachBrokenReplyHasItsCode) {
  struct Row {
    const char* what;
    std::function<void(CardServerPeer&, int)> serve;
    int code;
  };
  const std::string big(6000, 'R');
  const Row rows[] = {
      {"length field 0003, more after it",
       [](CardServerPeer& p, int fd) {
         p.ReadFrame(fd);
         CardServerPeer::WriteAll(fd, "0003ABCDEFGH");
       },
       ambrix::kReplyTooShort},
      {"length field without digits",
       [](CardServerPeer& p, int fd) {
         p.ReadFrame(fd);
         CardServerPeer::WriteAll(fd, "LLLLABCDEFGH");
       },
       ambrix::kReplyTooShort},
      {"no byte in time",
       [](CardServerPeer& p, int fd) {
         p.ReadFrame(fd);
         CardServerPeer::DrainUntilClosed(fd);
       },
       ambrix::kReplyTimedOut},
      {"part of the length field, then a stall",
       [](CardServerPeer& p, int fd) {
         p.ReadFrame(fd);
         CardServerPeer::WriteAll(fd, "00");
         CardServerPeer::DrainUntilClosed(fd);
       },
       ambrix::kReplyTooShort},
      {"part of the body, then a stall",
       [](CardServerPeer& p, int fd) {
         p.ReadFrame(fd);
         CardServerPeer::WriteAll(fd, "0020ABCDEF");
         CardServerPeer::DrainUntilClosed(fd);
       },
       ambrix::kReplyTooShort},
      {"closed mid-reply",
       [](CardServerPeer& p, int fd) {
         // The request is read first, because closing a socket with unread input can reset the
         // connection, which has a code of its own.
         p.ReadFrame(fd);
         CardServerPeer::WriteAll(fd, "0020ABCDEF");
       },
       ambrix::kReplyTooShort},
      {"closed before any byte", [](CardServerPeer& p, int fd) { p.ReadFrame(fd); }, ambrix::kReplyTooShort},
      {"reset",
       [](CardServerPeer& p, int fd) {
         p.ReadFrame(fd);
         CardServerPeer::Reset(fd);
       },
       ambrix::kReceiveFailed},
  };
  for (const Row& row : rows) {
    CardServerPeer peer([&](int fd) { row.serve(peer, fd); });
    Manager(peer.Port());
    EXPECT_EQ(Exchange(Frame("REQUEST")), row.code) << row.what;
    manager_.reset();  // closes nothing more: the exchange closed the connection
  }
}

TEST_F(CardServerExchangeTest, WholeRepliesArriveHoweverTheyAreCut) {
  std::string zeros = "AB";
  // Added one at a time, since a literal taken as a C string would end at the first zero byte.
  zeros += '\0';
  zeros += '\0';
  zeros += "CD";
  struct Row {
    const char* what;
    std::string body;
    std::size_t piece;  // the peer writes pieces of this size
  };
  const Row rows[] = {
      {"longer than 2000 characters", std::string(6000, 'R') + "END", 6003},
      {"the longest a length field can announce", std::string(9995, 'L'), 9995},
      {"in pieces of 7 bytes", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 7},
      {"holding zero bytes", zeros, 3},
      {"one character", "X", 1},
  };
  for (const Row& row : rows) {
    const std::string reply = Frame(row.body);
    CardServerPeer peer([&](int fd) {
      peer.ReadFrame(fd);
      // The cuts can fall inside the length field: in pieces of 3, the 10 bytes of the frame with
      // zero bytes start with "001" and then "0AB".
      for (std::size_t at = 0; at < reply.size(); at += row.piece)
        CardServerPeer::WriteAll(fd, reply.substr(at, row.piece));
      // The connection stays open after the reply, so the manager has to stop at the announced
      // length and cannot wait for the end of the stream.
      CardServerPeer::DrainUntilClosed(fd);
    });
    Manager(peer.Port());
    const std::string request = Frame(std::string(3000, 'Q') + row.what);
    ASSERT_EQ(Exchange(request), 0) << row.what;
    EXPECT_EQ(length_, reply.substr(0, 4)) << row.what;
    EXPECT_EQ(reply_, row.body) << row.what;
    manager_.reset();
    EXPECT_EQ(peer.Requests(), std::vector<std::string>{request}) << row.what;
    EXPECT_EQ(peer.Connections(), 1) << row.what;
  }
}

TEST_F(CardServerExchangeTest, SendIsBoundedByTheTimeOut) {
  std::promise<void> exchanged;
  std::shared_future<void> done = exchanged.get_future().share();
  CardServerPeer peer([done](int fd) {
    done.wait();  // reads nothing until the exchange gave up
    CardServerPeer::DrainUntilClosed(fd);
  });
  Manager(peer.Port());
  const auto started = std::chrono::steady_clock::now();
  // 64 MiB are more than the socket buffers take while the peer reads nothing, so the send blocks
  // until the 1 s limit. The 30 s below only leave room for a slow machine.
  EXPECT_EQ(Exchange(std::string(64 << 20, 'S')), ambrix::kSendFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  // Frees the peer's handler. The checks above are EXPECT and not ASSERT, so this line is reached
  // even when they fail.
  exchanged.set_value();
}

TEST_F(CardServerExchangeTest, ExchangesOfTwoThreadsNeverShareTheConnection) {
  // Each request is held until the other thread has begun an exchange of its
  // own and waits on a lock (or has none left): an exchange that does not
  // wait for the open one gets its request in while this one is open.
  constexpr int kRounds = 8;
  struct Runner {
    std::atomic<pid_t> tid{0};
    std::atomic<int> calls{0};  // exchanges begun
    std::atomic<bool> finished{false};
  };
  std::array<Runner, 2> runners;
  std::atomic<int> open{0};
  std::atomic<int> mostOpen{0};
  CardServerPeer peer([&](int fd) {
    const std::string request = peer.ReadFrame(fd);
    const int now = ++open;
    // Raises mostOpen to now. A failed exchange loads the present value into most, and the loop
    // ends once that is no smaller.
    for (int most = mostOpen; now > most && !mostOpen.compare_exchange_weak(most, now);) {
    }
    // Character 4 is the tag behind the length field: "0006A0" comes from runner 0, so the other
    // is runner 1.
    const Runner& other = runners[request.substr(4, 1) == "A" ? 1 : 0];
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The hold ends when a second request is open, the other runner is finished or blocked, or 10
    // s have passed. Asking for calls > 0 leaves out waits from before its first exchange.
    while (std::chrono::steady_clock::now() < deadline && open == 1 && !other.finished &&
           !(other.calls > 0 && WaitsOnALock(other.tid))) {
      std::this_thread::yield();
    }
    // Must come before the reply: once the manager has that, it may open the next connection at
    // once, and this request would still be counted.
    --open;
    CardServerPeer::WriteAll(fd, Frame("ECHO" + request.substr(4)));
  });
  ambrix::CityManager& manager = Manager(peer.Port());
  // The peer holds requests back, possibly for longer than the 1 s that Manager() sets.
  manager.SetServerTimeOut(10);
  auto run = [&manager](char tag, Runner& runner) {
    runner.tid = static_cast<pid_t>(::syscall(SYS_gettid));
    bool ok = true;
    for (int i = 0; i < kRounds && ok; ++i) {
      // Local strings, since both threads would write the fixture's length_ and reply_.
      std::string length;
      std::string reply;
      const std::string body = std::string(1, tag) + std::to_string(i);
      ++runner.calls;
      ok = manager.CardServerExchange(Frame(body), length, reply) == 0 && reply == "ECHO" + body;
    }
    runner.finished = true;
    return ok;
  };
  // std::async copies its arguments and atomics cannot be copied, hence std::ref.
  auto first = std::async(std::launch::async, run, 'A', std::ref(runners[0]));
  auto second = std::async(std::launch::async, run, 'B', std::ref(runners[1]));
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(peer.Connections(), 2 * kRounds);
  EXPECT_EQ(mostOpen, 1);
}

TEST(SocketCommTest, ReplyWaitOfZeroSecondsEndsAtOnce) {
  ambrix::SocketComm socket;
  socket.m_nTimeOut = 0;
  std::string out;
  // A wait of zero seconds is a time-out and not a receive error, even with nothing connected.
  EXPECT_EQ(socket.Recv(out, 4), ambrix::kReplyTimedOut);
  std::string length;
  EXPECT_EQ(socket.RecvMsg(length, out), ambrix::kReplyTimedOut);
  EXPECT_EQ(socket.SendMsg("0008ABCD"), ambrix::kSendFailed);  // nothing connected
}

}  // namespace
