// Delivery of the stored result record: the page's flush before and after a
// trade, and the resend thread against a card server that is down, then up.
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Ambrix/ControlGlobals.h"
#include "ControlCityCards.h"
#include "ControlTradeFixture.h"
#include "cardserver-sim/GoldenFrames.h"
#include "support/LockFaults.h"

namespace {

using namespace std::chrono_literals;
using ambrix_test::PageArguments;
using cardserver_sim::Fault;
using cardserver_sim::MessageKind;

// Polls `done` (real time) for at most 10 s.
bool Eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class ResultDeliveryTest : public ambrix_test::ControlTradeFixture {
 protected:
  // A record left on disk (a load result of an order the server never
  // handed out: it answers "000004", which counts as taken).
  void LeaveRecord() {
    ambrix::ResultStore store;
    store.SetRoot((folder / "state").string() + "/");
    std::filesystem::create_directories(folder / "state");
    ASSERT_TRUE(store.Write(cardserver_test::kLoadResult));
  }

  ambrix::CityManager& ManagerWithIdleThread() {
    ambrix::CityManager& m = Manager();
    EXPECT_TRUE(m.WaitForResendThread(10s));
    return m;
  }
};

TEST_F(ResultDeliveryTest, FlushSendsTheRecordOnceAndOnlyASignedReplyDeletesIt) {
  struct Row {
    const char* what;
    bool record;
    cardserver_sim::ReplyPlan plan;
    bool refuse;       // the card server takes no connection
    bool flushed;
    bool kept;
    int connections;
  };
  const char* ok = cardserver_sim::kOk;
  const Row rows[] = {
      {"no record: nothing to send", false, {ok, Fault::None}, false, true, false, 0},
      {"taken with any result code", true, {ok, Fault::None}, false, true, false, 1},
      {"answer without a valid signature", true, {ok, Fault::BadSignature}, false, false, true, 1},
      {"broken answer", true, {ok, Fault::ShortLengthField}, false, false, true, 1},
      {"card server down", true, {ok, Fault::None}, true, false, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ambrix::CityManager& m = ManagerWithIdleThread();
    if (row.record) LeaveRecord();
    server->ClearRequests();
    const int connectionsBefore = server->Connections();
    if (row.connections == 1) server->Plan(MessageKind::LoadResult, row.plan);
    if (row.refuse) server->RefuseConnections();
    EXPECT_EQ(m.FlushResult(), row.flushed);
    EXPECT_EQ(server->Connections() - connectionsBefore, row.connections);
    EXPECT_EQ(std::filesystem::exists(ResultFile()), row.kept);
    if (row.connections == 1) {
      ASSERT_EQ(server->Requests().size(), 1u);
      EXPECT_EQ(server->Requests()[0].raw, cardserver_test::kLoadResult) << "sent unchanged";
      EXPECT_EQ(server->Requests()[0].kind, MessageKind::LoadResult);
    }
    if (row.refuse) {
      ASSERT_TRUE(server->AcceptConnections());
    }
    // Whatever is left goes now; a second flush finds nothing.
    EXPECT_TRUE(m.FlushResult());
    EXPECT_FALSE(std::filesystem::exists(ResultFile()));
    const int connections = server->Connections();
    EXPECT_TRUE(m.FlushResult());
    EXPECT_EQ(server->Connections(), connections);
    manager.reset();
  }
}

TEST_F(ResultDeliveryTest, UnsentRecordRefusesTradesBeforeTheCardIsTouched) {
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 2000));
  MakeTerminal();
  ambrix::CityManager& m = ManagerWithIdleThread();
  LeaveRecord();
  server->RefuseConnections();
  EXPECT_EQ(m.Reload(PageArguments("1574", "00000100")), 850004);
  EXPECT_EQ(m.Debit(PageArguments("1574", "00000100")), 850004);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(std::filesystem::exists(ResultFile()));

  ASSERT_TRUE(server->AcceptConnections());
  EXPECT_EQ(m.Reload(PageArguments("1574", "00000100")), 0);
  EXPECT_EQ(Kinds().front(), MessageKind::LoadResult) << "the old record first";
}

TEST_F(ResultDeliveryTest, FolderThatTakesNoFileRefusesTrades) {
  // The folder's place is taken by a file: the state folder cannot be made.
  sim::AppendOperatorSettings(folder / "operator.xml",
                              "<AmbrixResultFolder>" + (folder / "operator.xml" / "state").string() +
                                  "</AmbrixResultFolder>");
  ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder / "operator.xml"));
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 2000));
  MakeTerminal();
  EXPECT_EQ(Manager().Reload(PageArguments("1574", "00000100")), 850003);
  EXPECT_EQ(Manager().Debit(PageArguments("1574", "00000100")), 850003);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(ResultDeliveryTest, ResendThreadRetriesEveryMinuteUntilTheServerIsBack) {
  LeaveRecord();
  server->RefuseConnections();
  std::atomic<int> holds{0};
  std::atomic<int> releases{0};
  manager = std::make_unique<ambrix::CityManager>(ambrix::ModuleHold{[&] { ++holds; }, [&] { ++releases; }});
  ASSERT_TRUE(Eventually([&] { return manager->ResendPasses() == 1; })) << "a pass at once when the control loads";
  EXPECT_TRUE(std::filesystem::exists(ResultFile()));
  // Started again while it waits (a trade's send failed): still one thread,
  // which makes a pass at once instead of a minute later.
  manager->StartResendThread();
  ASSERT_TRUE(Eventually([&] { return manager->ResendPasses() == 2; })) << "a pass without the clock moving";
  EXPECT_EQ(holds, 1);

  time.Advance(60s);
  ASSERT_TRUE(Eventually([&] { return manager->ResendPasses() == 3; }));
  EXPECT_TRUE(std::filesystem::exists(ResultFile()));

  ASSERT_TRUE(server->AcceptConnections());
  time.Advance(60s);
  ASSERT_TRUE(manager->WaitForResendThread(10s));
  EXPECT_EQ(manager->ResendPasses(), 4);
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));
  ASSERT_EQ(server->Requests().size(), 1u);
  EXPECT_EQ(server->Requests()[0].raw, cardserver_test::kLoadResult);
  manager.reset();  // joins the thread, which let the module go as its last step
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(releases, 1);
}

// A folder in the place of the ownership lock's file: no trade waits for a
// holder that is not there, and the resend thread logs the fault on every
// pass and keeps the record until the lock file can be used again.
TEST_F(ResultDeliveryTest, UnusableLockFileRefusesTradesAtOnceAndTheResendThreadLogsItEveryPass) {
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 2000));
  MakeTerminal();
  LeaveRecord();
  const auto lockFile = folder / "state" / "ComResult.lock";
  std::filesystem::create_directory(lockFile);
  const std::string line = "AmbrixTests: lock file " + lockFile.string() + ": open: Is a directory";

  testing_support::StderrCapture log;
  manager = std::make_unique<ambrix::CityManager>();
  ASSERT_TRUE(Eventually([&] { return manager->ResendPasses() == 1; })) << "a pass when the control loads";
  EXPECT_EQ(manager->Reload(PageArguments("1574", "00000100")), 850003);
  EXPECT_EQ(manager->Debit(PageArguments("1574", "00000100")), 850003);
  time.Advance(60s);
  ASSERT_TRUE(Eventually([&] { return manager->ResendPasses() == 2; })) << "a pass a minute later";
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{line, line, line, line}));
  EXPECT_TRUE(Sent().empty()) << "the card is not touched";
  EXPECT_EQ(server->Connections(), 0);
  EXPECT_TRUE(std::filesystem::exists(ResultFile()));

  std::filesystem::remove(lockFile);
  time.Advance(60s);
  ASSERT_TRUE(manager->WaitForResendThread(10s));
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));
  ASSERT_EQ(server->Requests().size(), 1u);
  EXPECT_EQ(server->Requests()[0].raw, cardserver_test::kLoadResult);
}

TEST_F(ResultDeliveryTest, ResendThreadLeavesTheRecordOfARunningTradeAlone) {
  ambrix::CityManager& m = ManagerWithIdleThread();
  {
    std::lock_guard lock(m.Results().ResultLock());
    m.Results().SetTradeRunning(true);
  }
  LeaveRecord();
  m.StartResendThread();
  // The pass leaves it and the thread ends: the trade flushes its own record
  // and starts the thread when that fails; nothing keeps the module loaded
  // meanwhile.
  ASSERT_TRUE(m.WaitForResendThread(10s));
  EXPECT_EQ(m.ResendPasses(), 2);
  EXPECT_EQ(server->Connections(), 0);
  EXPECT_TRUE(std::filesystem::exists(ResultFile()));

  // The trade ends and its flush fails: the thread takes the record over.
  {
    std::lock_guard lock(m.Results().ResultLock());
    m.Results().SetTradeRunning(false);
  }
  m.StartResendThread();
  ASSERT_TRUE(Eventually([&] { return m.ResendPasses() == 3; }));
  ASSERT_TRUE(m.WaitForResendThread(10s));
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));
  EXPECT_EQ(server->Requests().size(), 1u);
}

TEST_F(ResultDeliveryTest, UnloadEndsTheThreadWhetherItWaitsOrExchanges) {
  for (const bool exchanging : {false, true}) {
    SCOPED_TRACE(exchanging ? "in its exchange" : "waiting");
    LeaveRecord();
    if (exchanging) {
      server->Plan(MessageKind::LoadResult, {cardserver_sim::kOk, Fault::Stall});
    } else {
      server->RefuseConnections();
    }
    std::atomic<int> held{0};
    manager = std::make_unique<ambrix::CityManager>(ambrix::ModuleHold{[&] { ++held; }, [&] { --held; }});
    if (exchanging) {
      ASSERT_TRUE(server->WaitForRequests(1, 10s));
    } else {
      ASSERT_TRUE(Eventually([&] { return manager->ResendPasses() == 1; }));
    }
    EXPECT_EQ(held, 1);
    const auto started = std::chrono::steady_clock::now();
    manager.reset();  // the clock stands still: only the stop ends the wait or the exchange
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(held, 0);
    EXPECT_TRUE(std::filesystem::exists(ResultFile()));
    server->ReleaseStalls();
    if (!exchanging) {
      ASSERT_TRUE(server->AcceptConnections());
    }
    server->ClearRequests();
  }
}

TEST_F(ResultDeliveryTest, RecordUnsentAfterATradeIsLeftToTheResendThread) {
  const auto card = sim::MakeControlCpuCard("1574", keys, 2000);
  sim->InsertCard(card);
  MakeTerminal();
  ambrix::CityManager& m = ManagerWithIdleThread();
  server->Plan(MessageKind::LoadResult, {cardserver_sim::kOk, Fault::CutAndClose});
  EXPECT_EQ(m.Reload(PageArguments("1574", "00000300")), 0);
  ASSERT_TRUE(m.WaitForResendThread(10s));
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[3].kind, MessageKind::LoadResult);
  EXPECT_EQ(requests[4].raw, requests[3].raw) << "the same record again";
  EXPECT_TRUE(server->PurseChecks().back().ok) << server->PurseChecks().back().detail;
  EXPECT_EQ(card->Balance(), 2300u);
}

TEST_F(ResultDeliveryTest, PageTradesRaceTheResendThreadWithoutShowingAProvisionalRecord) {
  constexpr int kTrades = 12;
  const auto card = sim::MakeControlCpuCard("1574", keys, 2000);
  sim->InsertCard(card);
  MakeTerminal();
  ambrix::CityManager& m = ManagerWithIdleThread();
  // Exchanges never time out here: the clock runs a minute a millisecond, so
  // the resend thread makes its passes while the trades run.
  m.SetServerTimeOut(100000000);
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop) {
      time.Advance(60s);
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto results = [&] {
    std::size_t count = 0;
    for (const auto& request : server->Requests()) count += request.kind == MessageKind::LoadResult ? 1 : 0;
    return count;
  };
  int succeeded = 0;
  for (int i = 0; i < kTrades; ++i) {
    // Every other trade cannot deliver its record, neither at once nor in the
    // resend thread's first pass: the thread waits through the next trade,
    // whose flush delivers the record first.
    const bool undelivered = i % 2 == 0;
    if (undelivered) {
      if (!m.WaitForResendThread(10s)) {
        ADD_FAILURE() << "the resend thread does not end";
        break;
      }
      server->Plan(MessageKind::LoadResult, {cardserver_sim::kOk, Fault::CutAndClose}, 2);
    }
    const std::size_t before = results();
    const int code = m.Reload(PageArguments("1574", "00000100"));
    EXPECT_EQ(code, 0) << "trade " << i;
    if (code == 0) ++succeeded;
    if (undelivered && !Eventually([&] { return results() >= before + 2; })) {
      ADD_FAILURE() << "the record of trade " << i << " was not tried twice";
      break;
    }
  }
  stop = true;
  ticker.join();
  ASSERT_TRUE(m.WaitForResendThread(10s));

  EXPECT_EQ(succeeded, kTrades);
  EXPECT_EQ(card->Balance(), 2000u + kTrades * 100);
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));
  std::set<std::string> delivered;
  for (const auto& request : server->Requests()) {
    if (request.kind != MessageKind::LoadResult) continue;
    EXPECT_EQ(request.Field("resultFlag"), "0") << "a record of a trade still running went out";
    delivered.insert(request.Field("m_OrderID1"));
  }
  EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kTrades));
  for (const auto& check : server->PurseChecks()) EXPECT_TRUE(check.ok) << check.detail;
}

}  // namespace
