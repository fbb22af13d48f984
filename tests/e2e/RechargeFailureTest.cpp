// Recharges that go wrong on the way: the order is not paid, the card leaves
// the terminal before the write, the front-end is gone before the result.
// Each leaves the card, the result record and the front-end consistent, and
// the terminal and the connection released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RechargeFixture.h"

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

}  // namespace
}  // namespace e2e
