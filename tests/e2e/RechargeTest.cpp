// Whole recharges as the client runs them: read the card, prepare the load,
// pay on the bank page, load the card, read the result; on a CPU card and on
// each write variant of the MIFARE Classic cities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RechargeFixture.h"

namespace e2e {
namespace {

using sim::FromHex;
using sim::M1Packet;
using Numbers = std::vector<std::string>;

const std::string kZero16(16, '0');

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

// One row per M1 write variant of the city classes.
struct M1Row {
  const char* city;
  const char* variant;
  std::vector<std::pair<int, std::string>> blocks;  // what the city's read checks
  int half;            // the half of the front-end's blocks that reads the purse
  std::size_t offset;  // where the city cuts the amount from that read
  std::string cardNo;
  bool asksLoad;       // sends the load request while reading
};

void PrintTo(const M1Row& row, std::ostream* out) { *out << row.variant; }

const std::string kUid = "0A1B2C3D";

std::vector<M1Row> M1Rows() {
  return {
      {"宁波", "W1", {{2, "000012345678" "3150" + kZero16}}, 0, 128, Pad20("315012345678"), true},
      {"哈尔滨", "W2", {{4, "15000000" "0001E240" + kZero16}}, 0, 160, Pad20("150000123456"), false},
      {"厦门", "XiaMen", {}, 1, 64, "6002986516" + std::string(10, ' '), true},
      {"重庆", "ChongQing", {{4, "40001234567890AB" + kZero16}}, 1, 32, Pad20("40001234567890AB"), true},
  };
}

class M1Fixture : public RechargeFixture {
 protected:
  // The city's card in the terminal, and the front-end's blocks for it.
  void Prepare(const M1Row& row) {
    key_ = M1Key(FromHex(kUid));
    card_->SetKeyA(0, sim::MifareClassicCard::MadKey());
    card_->SetKeyA(1, key_);
    card_->SetKeyA(2, key_);
    card_->SetValue(8, 1000, 8);
    for (const auto& [block, data] : row.blocks) card_->SetBlock(block, FromHex(data));
    world_->terminal->InsertCard(card_);

    // The front-end's blocks read the purse value block at the city's place;
    // its load adds the amount to it, in three packets.
    frontend_sim::ReplyContent content = FrontEnd().Content();
    M1Packet purse;
    for (std::size_t i = 0; i < row.offset / 32; ++i) purse.Read(9, key_);
    purse.Read(8, key_);
    const std::string other = M1Packet().Read(10, key_).Hex();
    content.m1Blocks = row.half == 0 ? purse.Hex() + other : other + purse.Hex();
    content.loadData = M1Packet().ForCard(FromHex(kUid)).Increment(8, key_, 5000).Hex() +
                       M1Packet().Read(9, key_).Hex() + M1Packet().Read(10, key_).Hex();
    FrontEnd().SetContent(content);
  }

  std::shared_ptr<sim::MifareClassicCard> card_ = std::make_shared<sim::MifareClassicCard>(FromHex(kUid));
  sim::Bytes key_;
};

class M1Recharge : public M1Fixture, public testing::WithParamInterface<M1Row> {
 protected:
  void SetUp() override {
    M1Fixture::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) Prepare(GetParam());
  }
};

TEST_P(M1Recharge, CardIsLoadedTheCityWayAndTheResultDelivered) {
  const M1Row& row = GetParam();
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

INSTANTIATE_TEST_SUITE_P(WriteVariants, M1Recharge, testing::ValuesIn(M1Rows()),
                         [](const testing::TestParamInfo<M1Row>& info) { return std::string(info.param.variant); });

// A balance query reads, shows and releases everything; nothing is loaded.
TEST_F(M1Fixture, BalanceQueryReleasesTerminalAndConnection) {
  const M1Row row = M1Rows().front();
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
