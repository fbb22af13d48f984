// The M1 recovery after a read or write anomaly: the one or two packets of
// the front-end, in the order the anomaly asks, on a simulated MIFARE
// Classic card.
#include "CardStepsFixture.h"
#include "M1Packet.h"

namespace {

using city_test::CardStepsFixture;
using city_test::StepCity;
using sim::FromHex;

const sim::Bytes kKey = FromHex("C563A36EC96F");

class M1RecoveryTest : public CardStepsFixture {
 protected:
  M1RecoveryTest() : card(std::make_shared<sim::MifareClassicCard>(FromHex("0A1B2C3D"))) {
    card->SetKeyA(2, kKey);
    card->SetValue(8, 1000, 8);
    card->SetValue(9, 1000, 9);  // the backup of the purse
  }
  void SetUp() override {
    CardStepsFixture::SetUp();
    sim->InsertCard(card);
  }

  std::shared_ptr<sim::MifareClassicCard> card;
  StepCity city;
  const std::string read = sim::M1Packet().Read(8, kKey).Read(9, kKey).Hex();
  const std::string write = sim::M1Packet().ForCard(FromHex("0A1B2C3D")).Increment(8, kKey, 5000).Hex();
};

TEST_F(M1RecoveryTest, PacketsGoInTheOrderOfTheAnomaly) {
  struct Row {
    const char* name;
    bool readFirst;
    std::string data;
    std::vector<std::string> sent;
  } rows[] = {
      {"read anomaly, two packets", true, read + write, {"BCD0040080" + read, "BCD1048480" + write}},
      {"write anomaly, two packets", false, write + read, {"BCD1048480" + write, "BCD0040080" + read}},
      {"read anomaly, one packet", true, read, {"BCD0040080" + read}},
      {"write anomaly, one packet", false, write, {"BCD1048480" + write}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    card->SetValue(8, 1000, 8);
    city.m_LoadData = row.data;
    city.SendM1Blocks(row.readFirst);
    EXPECT_EQ(Sent(), row.sent);
    EXPECT_EQ(card->Value(8), row.data.find(write) == std::string::npos ? 1000 : 6000);
  }
}

TEST_F(M1RecoveryTest, OtherLengthsAndFailingOperationsGive13) {
  for (const std::string& data : {std::string(), read.substr(0, 255), read + read.substr(0, 44), read + read + read,
                                  std::string(256, 'X')}) {
    city.m_LoadData = data;
    ExpectError([&] { city.SendM1Blocks(true); }, 13, std::to_string(data.size()));
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_STREQ(MyRunTimeError(13).what(), "交易处理失败，请过会再试！！！");

  // The card refuses the write (a packet for another card): the read went first.
  city.m_LoadData = read + sim::M1Packet().ForCard(FromHex("01020304")).Increment(8, kKey, 1).Hex();
  ExpectError([&] { city.SendM1Blocks(true); }, 13, "refused");
  EXPECT_EQ(Sent().size(), 2u);
  EXPECT_EQ(card->Value(8), 1000);

  // Taken away during the first operation.
  city.m_LoadData = write;
  sim->LeaveFieldOn("BCD1", {false, true, 0, nullptr});
  ExpectError([&] { city.SendM1Blocks(false); }, 13, "card away");
  EXPECT_EQ(card->Value(8), 1000);

  // An empty piece sends nothing.
  Sent();
  city.SendM1Block(true, "");
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
