// Whole recharges as the client runs them: read the card, prepare the load,
// pay on the bank page, load the card, read the result; on a CPU card and on
// each write variant of the MIFARE Classic cities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "M1CityCards.h"
#include "RechargeFixture.h"

namespace e2e {
namespace {

using Numbers = std::vector<std::string>;

std::string Pad20(std::string text) {
  text.resize(20, ' ');
  return text;
}

class Recharge : public RechargeFixture {};

TEST_F(Recharge, CpuCardIsLoadedAndTheResultDelivered) {
  ASSERT_TRUE(FrontEnd().SetPurseHost(true));
  const auto card = InsertNanChangCard();
  Returns("ChangeCity", {"南昌"});

  const LibraryReply read = Returns("ReadCardInfo", {"4", "50"});
  EXPECT_EQ(read.values, (Numbers{kNanChangCardNo, "10"}));
  EXPECT_EQ(Messages(), Numbers{});  // a CPU card is read without the front-end
  Returns("ReloadDebit_Before", {"4", "50"});
  // Saved before the payment: not loaded yet.
  const auto provisional = KeptResult();
  ASSERT_TRUE(provisional);
  EXPECT_EQ(provisional->Field("strResult"), "2");
  EXPECT_EQ(provisional->Field("m_OrderID"), FrontEnd().LastOrderId());

  PayOnTheBankPage();
  Returns("ReloadDebit_After", {"4", "50"});
  EXPECT_EQ(card->Balance(), 6000u);
  EXPECT_EQ(Messages(), (Numbers{"1301", "1307", "1309", "1311"}));
  const auto results = Received("1311");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Field("strResult"), "1");
  EXPECT_EQ(results[0].Field("m_afterBlance"), "00006000");
  EXPECT_EQ(results[0].Field("m_OrderID"), FrontEnd().LastOrderId());
  ExpectWellFormedRequests();
  EXPECT_FALSE(KeptResult()) << "a delivered result is not kept";
  ExpectReleased();
  EXPECT_EQ(Returns("GetResult").Value(), "60");
}

using frontend_sim::M1City;

class M1Fixture : public RechargeFixture {
 protected:
  // The city's card in the terminal, and the front-end's blocks for it.
  void Prepare(const M1City& city) {
    card_ = frontend_sim::MakeM1CityCard(city, keys_, 1000);
    world_->terminal->InsertCard(card_);
    frontend_sim::ReplyContent content = FrontEnd().Content();
    frontend_sim::SetM1CityBlocks(city, keys_, 5000, content);
    FrontEnd().SetContent(content);
  }

  std::shared_ptr<sim::MifareClassicCard> card_;
};

class M1Recharge : public M1Fixture, public testing::WithParamInterface<M1City> {
 protected:
  void SetUp() override {
    M1Fixture::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) Prepare(GetParam());
  }
};

TEST_P(M1Recharge, CardIsLoadedTheCityWayAndTheResultDelivered) {
  const M1City& row = GetParam();
  Returns("ChangeCity", {row.city});
  const LibraryReply read = Returns("ReadCardInfo", {"4", "50"});
  EXPECT_EQ(read.values, (Numbers{row.cardNo, "10"}));
  // An M1 read keeps the connection for the load.
  EXPECT_EQ(FrontEnd().OpenConnections(), 1);
  Returns("ReloadDebit_Before", {"4", "50"});
  PayOnTheBankPage();
  Returns("ReloadDebit_After", {"4", "50"});

  EXPECT_EQ(card_->Value(8), 6000);
  const Numbers expected = row.asksLoad ? Numbers{"1301", "1305", "1307", "1309", "1311"}
                                        : Numbers{"1301", "1307", "1309", "1311"};
  EXPECT_EQ(Messages(), expected);
  const auto results = Received("1311");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Field("strResult"), "1");
  EXPECT_EQ(results[0].Field("m_afterBlance"), "00006000");
  ExpectWellFormedRequests();
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
  EXPECT_EQ(Returns("GetResult").Value(), "60");
}

INSTANTIATE_TEST_SUITE_P(WriteVariants, M1Recharge, testing::ValuesIn(frontend_sim::M1Cities()),
                         [](const testing::TestParamInfo<M1City>& info) { return std::string(info.param.variant); });

// A balance query reads, shows and releases everything; nothing is loaded.
TEST_F(M1Fixture, BalanceQueryReleasesTerminalAndConnection) {
  const M1City row = frontend_sim::M1Cities().front();
  Prepare(row);
  Returns("ChangeCity", {row.city});
  EXPECT_EQ(Returns("ReadCardInfo", {"5", "0"}).values, (Numbers{row.cardNo, "10"}));
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305"}));
  EXPECT_EQ(Received("1301")[0].Field("m_Action"), "5");
  ExpectWellFormedRequests();
  EXPECT_EQ(card_->Value(8), 1000);
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
}

TEST_F(Recharge, CpuBalanceQueryReleasesTheTerminal) {
  const auto card = InsertNanChangCard(2500);
  Returns("ChangeCity", {"南昌"});
  EXPECT_EQ(Returns("ReadCardInfo", {"5", "0"}).values, (Numbers{kNanChangCardNo, "25"}));
  EXPECT_EQ(Messages(), Numbers{});
  EXPECT_EQ(card->Balance(), 2500u);
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
}

// The user plugs in a terminal that waits for its firmware, the upgrade fails
// (the folder names no firmware images), and the user plugs it in again: the
// arrival offers the upgrade once more. Then the terminal comes back in its
// working state and the first card read works.
TEST_F(Recharge, CardReadAfterAFailedFirmwareUpgradeStartsClean) {
  const auto replug = [this](bool waitingForFirmware) {
    world_->terminal->SetUpdateMode(waitingForFirmware, sim::TerminalSim::UpdateLook::AtrMarker);
    return world_->RemoveTerminal() && world_->InsertTerminal();
  };
  ASSERT_TRUE(replug(true));
  ASSERT_EQ(Returns("PosInUpdate").Value(), "1");
  EXPECT_EQ(Returns("Update").Value(), "-2");
  ASSERT_TRUE(replug(true));
  EXPECT_EQ(Returns("PosInUpdate").Value(), "1");
  EXPECT_EQ(Returns("Update").Value(), "-2");

  ASSERT_TRUE(replug(false));
  InsertNanChangCard(2500);
  Returns("ChangeCity", {"南昌"});
  EXPECT_EQ(Returns("ReadCardInfo", {"5", "0"}).values, (Numbers{kNanChangCardNo, "25"}));
  ExpectReleased();
}

// The completion of a paid order that was never loaded, in one call.
TEST_F(Recharge, UnfinishedPaidOrderIsCompletedInOneCall) {
  ASSERT_TRUE(FrontEnd().SetPurseHost(true));
  const auto card = InsertNanChangCard();
  Returns("ChangeCity", {"南昌"});
  Returns("ReadCardInfo", {"4", "50"});

  const std::string orderId = "20240228000000000007";
  // orderid, cardno, cardmianhao, yktid, cityid, posid, cityname, orderflagid, orderflagname, amt, ordertime
  Returns("ReloadDebit", {"4", "50", orderId, "26601001", "2660100100123456", "330000", "1791",
                          E2eWorld::kTerminalId, "南昌", "F0001", "未圈存", "50.00", "2024-02-28 10:00:00"});
  EXPECT_EQ(card->Balance(), 6000u);
  EXPECT_EQ(Messages(), (Numbers{"1301", "1307", "1309", "1311"}));
  const auto check = Received("1307").at(0);
  EXPECT_EQ(check.Field("m_Action"), "8");
  EXPECT_EQ(check.Field("R3"), orderId);
  EXPECT_EQ(check.Field("R4head"), "F0001     ");
  EXPECT_EQ(check.Field("R5"), Pad20("2660100100123456"));
  const auto load = Received("1309").at(0);
  EXPECT_EQ(load.Field("m_Action"), "8");
  EXPECT_EQ(load.Field("R2"), orderId);
  EXPECT_EQ(load.Field("R3"), Pad20("F0001"));
  const auto result = Received("1311").at(0);
  EXPECT_EQ(result.Field("m_Action"), "4");  // the completion reports as a load
  EXPECT_EQ(result.Field("strResult"), "1");
  EXPECT_EQ(result.Field("m_afterBlance"), "00006000");
  ExpectWellFormedRequests();
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
}

}  // namespace
}  // namespace e2e
