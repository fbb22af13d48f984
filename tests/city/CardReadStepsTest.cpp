// Terminal random, purse balance, M1 card number, amount display, the reads
// after a load and the protected file write: the commands, the cuts and the
// error of each step.
#include "CardStepsFixture.h"
#include "M1Packet.h"

namespace {

using city_test::CardStepsFixture;
using city_test::StepCity;
using sim::FromHex;

// Key A of the simulated card's sector 1, which holds blocks 4 and 5; packets carrying another key
// are refused.
const sim::Bytes kKey = FromHex("C563A36EC96F");

class CardReadStepsTest : public CardStepsFixture {
 protected:
  StepCity city;
};

TEST_F(CardReadStepsTest, RandomIsTheFirst64Characters) {
  InsertPurse();
  city.GetRandom();
  EXPECT_EQ(city.m_Random.size(), 64u);
  // The last byte, 20, asks for 32 bytes, which come back as 64 hex characters.
  EXPECT_EQ(Sent(), std::vector<std::string>{"BC84000020"});

  auto card = std::make_shared<sim::ScriptedCard>();
  card->Answer(FromHex("BC84000020"), FromHex("00112233445566778899AABBCCDDEEFF9000"));  // 16 bytes only
  sim->InsertCard(card);
  ExpectError([&] { city.GetRandom(); }, 9);
  sim->RemoveCard();
  ExpectError([&] { city.GetRandom(); }, 9);
  EXPECT_STREQ(MyRunTimeError(9).what(), "取随机数失败");
}

TEST_F(CardReadStepsTest, BalanceSelectsBothFilesAndReadsBigEndianCents) {
  auto card = InsertPurse();
  EXPECT_EQ(city.ReadBalance(), "00001000");
  // After BCB60000 comes the length of the card command in bytes: 07 for 00A40000023F00, 05 for
  // 805C000204.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"BCB600000700A40000023F00", "BCB600000700A40000023F01",
                                              "BCB6000005805C000204"}));

  struct Row {
    const char* failing;
    int code;
  } rows[] = {{"00A40000023F00", 5}, {"00A40000023F01", 5}, {"805C", 7}};
  for (const Row& row : rows) {
    card->FailNext(row.failing, 0x6A82);
    ExpectError([&] { city.ReadBalance(); }, row.code, row.failing);
  }
  EXPECT_STREQ(MyRunTimeError(5).what(), "读卡失败");

  // A balance answer too short to hold 4 bytes, and a negative balance.
  auto scripted = std::make_shared<sim::ScriptedCard>(FromHex("9000"));
  // The two selects have no scripted answer and get the plain 9000. This reply has two data bytes,
  // 0010, before its status, so the step must fail although the status is good.
  scripted->Answer(FromHex("805C000204"), FromHex("00109000"));
  sim->InsertCard(scripted);
  ExpectError([&] { city.ReadBalance(); }, 7, "short");
  // FFFFFFFF is taken as a signed 32-bit number, -1, and padded with zeros to eight characters
  // including the sign.
  scripted->Answer(FromHex("805C000204"), FromHex("FFFFFFFF9000"));
  EXPECT_EQ(city.ReadBalance(), "-0000001");
}

TEST_F(CardReadStepsTest, M1CardNumberRunsEachPieceAndJoinsTheReplies) {
  auto card = std::make_shared<sim::MifareClassicCard>(FromHex("0A1B2C3D"));
  card->SetKeyA(1, kKey);
  card->SetBlock(4, FromHex("0102030405060708090A0B0C0D0E0F10"));
  card->SetBlock(5, FromHex("1112131415161718191A1B1C1D1E1F20"));
  sim->InsertCard(card);
  const std::string first = sim::M1Packet().Read(4, kKey).Hex();
  // Block 5 is asked for before block 4, which shows that replies are joined in the order of the
  // reads and that a block read twice appears twice.
  const std::string second = sim::M1Packet().Read(5, kKey).Read(4, kKey).Hex();
  city.m_M1Blocks = first + second;
  EXPECT_EQ(city.ReadM1CardNo(),
            "0102030405060708090A0B0C0D0E0F10" "1112131415161718191A1B1C1D1E1F20" "0102030405060708090A0B0C0D0E0F10");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"BCD0048B80" + first, "BCD0048B80" + second}));

  city.m_M1Blocks.clear();
  EXPECT_EQ(city.ReadM1CardNo(), "");
  EXPECT_TRUE(Sent().empty());

  // A piece the card refuses, and pieces that cannot form the command (never sent).
  const std::string refused = sim::M1Packet().Read(4, FromHex("FFFFFFFFFFFF")).Hex();
  // A piece is 256 hex characters, the 128 bytes announced by the 80 in BCD0048B80. The second
  // input ends in a piece of 200 characters, the third in one of full length that is not hex.
  for (const std::string& blocks : {first + refused, first + first.substr(0, 200), first + std::string(256, 'G')}) {
    city.m_M1Blocks = blocks;
    ExpectError([&] { city.ReadM1CardNo(); }, 11);
    // The pieces are checked one at a time: the good first piece has already gone out when a
    // malformed second one is found, hence one command and not none.
    EXPECT_EQ(Sent().size(), blocks == first + refused ? 2u : 1u);
  }
  EXPECT_STREQ(MyRunTimeError(11).what(), "交易失败");
}

TEST_F(CardReadStepsTest, AmountShowsAsCents) {
  city.ShowAmount(50);
  // As a double, 0.29 * 100 falls just below 29, so cutting off the fraction would show 000028;
  // the amount has to be rounded.
  city.ShowAmount(0.29);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"BFDC000003005000", "BFDC000003000029"}));
}

TEST_F(CardReadStepsTest, AfterTheLoadTheBalanceAndCardDataAreReadAgain) {
  auto card = InsertPurse();
  // This global picks the source of the balance: 1 reads the purse, 0 asks the city object's
  // GetM1Balance.
  g_bCpuCard = 1;
  city.GetAfterBalance();
  EXPECT_EQ(city.m_afterBlance, "00001000");
  city.GetAfterCardInfo();
  EXPECT_EQ(city.m_CardData, "CPUCARDDATA");

  card->FailNext("805C", 0x6A82);
  ExpectError([&] { city.GetAfterBalance(); }, 7);
  // A failed read replaces the 00001000 left by the earlier call with 10000000 before the error
  // leaves, so no stale balance remains.
  EXPECT_EQ(city.m_afterBlance, "10000000");

  g_bCpuCard = 0;
  city.GetAfterBalance();
  EXPECT_EQ(city.m_afterBlance, "00000123");  // the city's M1 balance
  // A plain CommCity does not override GetM1Balance, so its refusal passes through, with the same
  // 10000000 left behind.
  CommCity plain;
  ExpectError([&] { plain.GetAfterBalance(); }, 840002);
  EXPECT_EQ(plain.m_afterBlance, "10000000");
}

TEST_F(CardReadStepsTest, FileWriteThenTheCardIsFoundAndReadAgain) {
  auto card = InsertPurse();
  // The zeros make the written bytes stand out: 04D6950808 writes 8 bytes at offset 8 of file 15,
  // which are hex characters 16 to 31.
  card->SetBinary(0x15, sim::Bytes(32, 0x00));
  // A value no card gives; it must be gone afterwards, which proves that the card was found again
  // after the write.
  city.m_CpuAts = "OLD";
  city.m_LoadData = "1122334455667788";
  city.WriteCardFile();
  EXPECT_EQ(sim::ToHex(card->Binary(0x15)).substr(16, 16), "1122334455667788");
  EXPECT_EQ(city.m_CpuAts, "0D788070023104000000001234");
  EXPECT_EQ(city.m_CardData, "CPUCARDDATA");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"BCB600000D04D69508081122334455667788", "BCC7000000", "BC3600000100",
                                              "BC74000000"}));

  // The data must be exactly 16 hex characters: these are one byte short, one byte long, and the
  // right length with non-hex characters.
  for (const std::string& data : {std::string("11223344556677"), std::string("112233445566778899"),
                                  std::string("11223344556677GG")}) {
    city.m_LoadData = data;
    ExpectError([&] { city.WriteCardFile(); }, 14, data);
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_STREQ(MyRunTimeError(14).what(), "卡片数据异常,请联系通卡公司!!!");

  city.m_LoadData = "1122334455667788";
  card->FailNext("04D6", 0x6988);
  ExpectError([&] { city.WriteCardFile(); }, 14, "write refused");
  // Written, then the card is gone; then an M1 card lies there instead.
  sim->LeaveFieldOn("BCB600000D", {true, false, -1, nullptr});
  ExpectError([&] { city.WriteCardFile(); }, 840001, "gone");
  // The previous step left the field empty, so the purse has to be put back before the next write.
  sim->InsertCard(card);
  sim->LeaveFieldOn("BCB600000D", {true, false, 0, std::make_shared<sim::MifareClassicCard>(FromHex("0A1B2C3D"))});
  ExpectError([&] { city.WriteCardFile(); }, 840004, "swapped");
}

}  // namespace
