// Shenzhen recharges end to end: the card front-end reads and loads the card
// by command scripts that the library runs on it, pass after pass, and may
// have the card locked instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CityPurseCards.h"
#include "RechargeFixture.h"
#include "ShenZhenHost.h"

namespace e2e {
namespace {

using Numbers = std::vector<std::string>;

using Host = frontend_sim::ShenZhenHost;
// Short names for the host's constants, used below both in the expected values and in the lock
// script.
const std::string kSelect3F01 = Host::kSelect3F01;
const std::string kGetBalance = Host::kGetBalance;
const std::string kCardNo = Host::kCardNo;

class ShenZhenRecharge : public RechargeFixture {
 protected:
  // The base SetUp can skip or fail, and either only returns from that call, so the state is
  // checked before world_ and keys_ are used. The order that follows puts a card in the terminal
  // and a host behind the front-end before the city is chosen.
  void SetUp() override {
    RechargeFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Balances count hundredths: 1000 is 10.00, so loading "50" adds 5000 and the tests expect
    // 6000.
    card_ = sim::MakeShenZhenPurse(keys_, 1000);
    world_->terminal->InsertCard(card_);
    host_ = std::make_shared<Host>(keys_);
    Host::Attach(FrontEnd(), host_);
    Returns("ChangeCity", {"深圳"});
  }

  // The reply hook is emptied first, while the base fixture still has everything it will tear
  // down.
  void TearDown() override {
    FrontEnd().SetReplyHook({});
    RechargeFixture::TearDown();
  }

  std::shared_ptr<sim::CpuPurseCard> card_;
  std::shared_ptr<Host> host_;
};

TEST_F(ShenZhenRecharge, ScriptPassesReadAndLoadTheCard) {
  const LibraryReply read = Returns("SZReadCardInfo", {"4", "50"});
  // The card number comes back padded with 11 spaces, and the balance in whole units: 1000 / 100
  // gives "10".
  EXPECT_EQ(read.values, (Numbers{kCardNo + std::string(11, ' '), "10"}));
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305"}));
  // Payment has to fall between the two halves: the first opens the order, the bank page pays it,
  // and the second loads the card.
  Returns("SZReloadDebit_Before", {"4", "50"});
  EXPECT_FALSE(KeptResult()) << "no provisional record for Shenzhen";
  PayOnTheBankPage();
  Returns("SZReloadDebit_after", {"4", "50"});

  EXPECT_EQ(card_->Balance(), 6000u);
  // The list covers the whole test, so it starts with the three messages of the read. The 1305
  // pair appears again between 1309 and the result in 1311.
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305", "1307", "1309", "1305", "1305", "1311"}));
  const auto results = Received("1311");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Field("strResult"), "1");
  // The reported balance is padded to eight digits and must agree with the 6000 held by the card
  // itself.
  EXPECT_EQ(results[0].Field("m_afterBlance"), "00006000");
  EXPECT_EQ(results[0].Field("m_OrderID"), FrontEnd().LastOrderId());
  EXPECT_EQ(host_->Problems(), Numbers{});
  ExpectWellFormedRequests();
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
  EXPECT_EQ(Returns("GetResult").Value(), "60");
}

// Here the order is already paid, so one SZReloadDebit call replaces the Before/after pair and
// there is no bank page. The message sequence is still the same as for a new order.
TEST_F(ShenZhenRecharge, UnfinishedPaidOrderIsLoadedAfterTheRead) {
  Returns("SZReadCardInfo", {"4", "50"});
  const std::string orderId = "20240228000000000009";
  // orderid, cardno, cardmianhao, yktid, cityid, posid, cityname, orderflagid, orderflagname, amt, ordertime
  Returns("SZReloadDebit", {"4", "50", orderId, kCardNo, kCardNo, "518000", "1755", E2eWorld::kTerminalId, "深圳",
                            "F0002", "未圈存", "50.00", "2024-02-28 10:00:00"});
  EXPECT_EQ(card_->Balance(), 6000u);
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305", "1307", "1309", "1305", "1305", "1311"}));
  // The id passed in by the caller must travel unchanged into both messages, which shows that the
  // old order is resumed and not a new one opened.
  EXPECT_EQ(Received("1307").at(0).Field("R3"), orderId);
  EXPECT_EQ(Received("1309").at(0).Field("R2"), orderId);
  EXPECT_EQ(Received("1309").at(0).Field("m_Action"), "8");
  const auto result = Received("1311").at(0);
  EXPECT_EQ(result.Field("strResult"), "1");
  EXPECT_EQ(result.Field("m_afterBlance"), "00006000");
  EXPECT_EQ(host_->Problems(), Numbers{});
  ExpectWellFormedRequests();
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
}

TEST_F(ShenZhenRecharge, CardTheFrontEndWantsLockedIsLockedAndRefused) {
  frontend_sim::ReplyContent content = FrontEnd().Content();
  // The current content is copied, changed and set back, so the other reply values stay as they
  // were. This must happen before the read, whose replies carry the flag and the script.
  content.queryFlags = "002";
  content.lockData = Host::Script("LOCK0", {kSelect3F01, kGetBalance});
  FrontEnd().SetContent(content);

  EXPECT_EQ(Call("SZReadCardInfo", {"4", "50"}).Outcome(), "MyRunTimeError:卡片已锁卡，请联系通卡公司！");
  // 1313 takes its place right after 1301, and a single 1305 follows. No 1307 or 1309 appears, so
  // no load was begun.
  EXPECT_EQ(Messages(), (Numbers{"1301", "1313", "1305"}));
  // The lock script ran on the card.
  const auto sent = world_->terminal->Commands();
  const Numbers lockScript{kSelect3F01, kGetBalance};
  // The two commands must appear next to each other and in this order, at any position among those
  // sent; search returns end() when they do not.
  EXPECT_NE(std::search(sent.begin(), sent.end(), lockScript.begin(), lockScript.end()), sent.end());
  EXPECT_EQ(card_->Balance(), 1000u);
  EXPECT_EQ(host_->Problems(), Numbers{});
  ExpectWellFormedRequests();
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
}

}  // namespace
}  // namespace e2e
