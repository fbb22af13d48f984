// Recharges that go wrong on the way: the order is not paid, the card leaves
// the terminal before the write, the front-end is gone before the result,
// the result's answer is lost until a restart. Each leaves the card, the
// result record, the front-end and the server's lists consistent, and the
// terminal and the connection released.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RechargeFixture.h"
#include "sim/journal/SimLoadJournal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Numbers = std::vector<std::string>;

class FailedRecharge : public RechargeFixture {
 protected:
  void SetUp() override {
    RechargeFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FrontEnd().SetPurseHost(true));
    card_ = InsertNanChangCard();
    Returns("ChangeCity", {"南昌"});
  }

  // Read and prepare a load of 50 yuan.
  void Prepare() {
    Returns("ReadCardInfo", {"4", "50"});
    Returns("ReloadDebit_Before", {"4", "50"});
  }

  std::shared_ptr<sim::CpuPurseCard> card_;
};

TEST_F(FailedRecharge, UnpaidOrderIsNotLoadedAndDisconnectReleases) {
  Prepare();
  Returns("Jump2Bank");
  EXPECT_EQ(Call("queryBillStates").Outcome(), "MyRunTimeError:银行订单末支付！");
  // The client gives up: the load never starts.
  Returns("DisConnectServer");
  ExpectReleased();
  EXPECT_EQ(Messages(), (Numbers{"1301", "1307"}));
  EXPECT_EQ(card_->Balance(), 1000u);
  // The provisional record stays for the next card query to deliver.
  const auto kept = KeptResult();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Field("strResult"), "2");
  EXPECT_EQ(kept->Field("m_OrderID"), FrontEnd().LastOrderId());
  ExpectWellFormedRequests();
}

// A write that fails after the payment must not look like success: the
// front-end hears outcome 2 and the client gets the card error.
TEST_F(FailedRecharge, CardRemovedBeforeTheWriteReportsTheFailure) {
  Prepare();
  PayOnTheBankPage();
  world_->terminal->RemoveCard();
  EXPECT_EQ(Call("ReloadDebit_After", {"4", "50"}).Outcome(), "MyRunTimeError:交易失败");
  EXPECT_EQ(card_->Balance(), 1000u);
  EXPECT_EQ(Messages(), (Numbers{"1301", "1307", "1309", "1311"}));
  const auto results = Received("1311");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Field("strResult"), "2");
  EXPECT_EQ(results[0].Field("m_afterBlance"), "10000000");  // nothing could be read back
  EXPECT_FALSE(KeptResult()) << "the outcome was delivered";
  ExpectReleased();
  ExpectWellFormedRequests();
  EXPECT_EQ(Returns("GetResult").Value(), "100000");
}

// The load reaches the card, then the front-end is gone: the outcome stays
// in the record and goes out before the next card query.
TEST_F(FailedRecharge, ResultKeptWhileTheFrontEndIsGoneThenDeliveredFirst) {
  Prepare();
  PayOnTheBankPage();
  const int connections = FrontEnd().Connections();
  FrontEnd().GoDownAfter("1309");
  Returns("ReloadDebit_After", {"4", "50"});
  EXPECT_EQ(card_->Balance(), 6000u);
  EXPECT_EQ(Messages(), (Numbers{"1301", "1307", "1309"}));
  ExpectReleased();
  // The resend thread tries at once, finds the front-end gone, and waits.
  ASSERT_TRUE(FrontEnd().WaitForConnections(connections + 1, 10s));
  const auto kept = KeptResult();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Field("strResult"), "1");
  EXPECT_EQ(kept->Field("m_afterBlance"), "00006000");
  const std::string loadedOrder = FrontEnd().LastOrderId();
  EXPECT_EQ(kept->Field("m_OrderID"), loadedOrder);

  // The front-end is back; the next recharge's card query delivers first.
  FrontEnd().ComeBack();
  FrontEnd().ClearRequests();
  Prepare();
  EXPECT_EQ(Messages(), (Numbers{"1311", "1301", "1307"}));
  const auto delivered = Received("1311").at(0);
  EXPECT_EQ(delivered.Field("strResult"), "1");
  EXPECT_EQ(delivered.Field("m_afterBlance"), "00006000");
  EXPECT_EQ(delivered.Field("m_OrderID"), loadedOrder);
  // What is kept now is the new order's provisional record.
  const auto provisional = KeptResult();
  ASSERT_TRUE(provisional);
  EXPECT_EQ(provisional->Field("strResult"), "2");
  EXPECT_NE(provisional->Field("m_OrderID"), loadedOrder);
  Returns("DisConnectServer");
  ExpectReleased();
  ExpectWellFormedRequests();
}

// The answer to the load's result is lost twice, so the library sends the
// result three times: at the load, from its resend thread at once, and when
// it starts again, to a front-end that was started again on its journal.
// The operator's servers count the order once: one journal line, one trade,
// one points record.
TEST_F(FailedRecharge, ResultSentThreeTimesIsOneLoadInTheJournalTheTradesAndThePoints) {
  const std::filesystem::path journal = world_->folder / "loads.journal";
  FrontEnd().KeepJournal(journal);
  world_->accounts->FollowJournal(journal);
  world_->accounts->SetTotalPoint("7");
  const std::string today = sim::SimLocalTime14().substr(0, 8);
  Prepare();
  PayOnTheBankPage();
  const std::string order = FrontEnd().LastOrderId();
  FrontEnd().Plan("1311", {"000000", frontend_sim::Fault::Drop}, 2);
  Returns("ReloadDebit_After", {"4", "50"});
  EXPECT_EQ(card_->Balance(), 6000u);
  ASSERT_TRUE(FrontEnd().WaitForRequests(5, 20s)) << "the resend thread sent nothing";
  EXPECT_EQ(Messages(), (Numbers{"1301", "1307", "1309", "1311", "1311"}));
  ASSERT_TRUE(ExpectCleanExit());
  ASSERT_TRUE(KeptResult()) << "no answer came: the result is kept";

  frontend_sim::FrontEndSim restarted(world_->settings);
  restarted.KeepJournal(journal);
  ASSERT_TRUE(restarted.Start());
  world_->UseFrontEndPort(restarted.Port());
  StartLibrary();
  Returns("SetType", {"0"});
  ASSERT_TRUE(restarted.WaitForRequests(1, 20s)) << "the library did not send the kept result";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::filesystem::exists(world_->folder / "RESULT") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(KeptResult()) << "the answer came: the result is delivered";
  const auto resent = restarted.Requests().at(0);
  EXPECT_EQ(resent.messageNo, "1311");
  EXPECT_EQ(resent.Field("m_OrderID"), order);
  EXPECT_EQ(resent.Field("strResult"), "1");

  sim::SimLoadJournal lines(journal);
  const std::vector<sim::SimJournalEntry> entries = lines.ReadNew();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, sim::SimJournalEntry::Kind::Order);
  EXPECT_EQ(entries[0].orderId, order);
  EXPECT_EQ(entries[1].kind, sim::SimJournalEntry::Kind::Load);
  EXPECT_EQ(entries[1].orderId, order);
  EXPECT_EQ(entries[1].amount, "5000");
  EXPECT_EQ(entries[1].balanceAfter, "6000");

  ASSERT_EQ(Returns("Login", {E2eWorld::kLoginName, E2eWorld::kPassword}).Value(), E2eWorld::kUserid);
  const std::string end = sim::SimLocalTime14().substr(0, 8);
  const LibraryReply trades = Returns("QueryCardList", {"CZOS", today, end});
  ASSERT_EQ(trades.values.size(), 6u) << "one trade";
  EXPECT_EQ(trades.values[0], order);
  EXPECT_EQ(trades.values[3], "50.00");
  EXPECT_EQ(Returns("QueryPointValueList").values,
            (Numbers{"57", order, E2eWorld::kTerminalId, "50", "充值送积分", entries[1].time}));
  EXPECT_EQ(Returns("QueryBuCZ", {"", ""}).values, Numbers{}) << "the paid order was loaded";

  // The front-end started again goes on from the orders it handed out.
  Returns("ChangeCity", {"南昌"});
  Prepare();
  EXPECT_GT(restarted.LastOrderId(), order);
  Returns("DisConnectServer");
  ExpectReleased();
}

}  // namespace
}  // namespace e2e
