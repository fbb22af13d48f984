// Each M1 city's read against its simulated card: the exact block reads
// under the published and the derived key, the city check, the card number
// and the block image; then the refusals with their codes.
#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "ControlCityCards.h"
#include "ControlTerminalFixture.h"

namespace {

using ambrix_test::ControlTerminalFixture;
using Commands = std::vector<std::string>;

const std::string kUid = "0A1B2C3D";
const std::string kMad = "A0A1A2A3A4A5";
// The issuer's key A for kUid under the sample root key: the first 6 bytes of
// `openssl enc -des-ede3 -nopad` (K1 K2 K1) of 0A1B2C3DF5E4D3C2.
const std::string kKey = "C563A36EC96F";

struct M1City {
  const char* code;
  Commands commands;
  std::vector<int> image;  // the blocks of the block image, in order
  std::string cardNo;
  std::string key;  // m_M1Key after the read
};

class CityM1ReadsTest : public ControlTerminalFixture {
 protected:
  void SetUp() override {
    MakeTerminal();
    ASSERT_EQ(sim::ToHex(sim::M1SectorKey(keys.m1Root, sim::FromHex(kUid))), kKey);
  }

  std::shared_ptr<sim::MifareClassicCard> Insert(const char* cardCity) {
    auto card = sim::MakeControlM1Card(cardCity, keys, sim::FromHex(kUid));
    sim->InsertCard(card);
    return card;
  }

  std::unique_ptr<ambrix::CommCity> Detected(const char* code) {
    auto city = ambrix::MakeCity(code);
    EXPECT_EQ(city->DetectCard(), 0) << code;
    EXPECT_EQ(city->m_M1Key, kKey) << code;
    Sent();
    return city;
  }
};

TEST_F(CityM1ReadsTest, EachCityReadsItsBlocks) {
  const std::string sectorZero = "BCD00000180000" + kMad + "0001" + kMad + "0002" + kMad;
  const std::string sectorOne = "BCD00000180004" + kKey + "0005" + kKey + "0006" + kKey;
  const M1City cities[] = {
      {"1574",
       {sectorZero, "BCD0008B200000" + kMad + "0001" + kMad + "0002" + kMad + "0003" + kMad},
       {0, 1, 2, 3},
       "",
       kMad},
      {"1431",
       {sectorZero, "BCD0008B200000" + kMad + "0001" + kMad + "0002" + kMad + "0003" + kMad},
       {0, 1, 2, 3},
       "",
       kMad},
      {"1123",
       {sectorOne, "BCD0008B280000" + kMad + "0001" + kMad + "0004" + kKey + "0005" + kKey + "0006" + kKey},
       {0, 1, 4, 5, 6},
       "",
       kKey},
      {"1451",
       {sectorOne, "BCD0008B200000" + kMad + "0004" + kKey + "0005" + kKey + "0006" + kKey},
       {0, 4, 5, 6},
       "",
       kKey},
      // The Shaoxing number: 0A1B2C3D is 169552957, every digit moved by 5,
      // pairs from the least significant.
      {"1575", {sectorZero, "BCD0008B180000" + kMad + "0001" + kMad + "0002" + kMad}, {0, 1, 2}, "0274001456", kMad},
      {"1592",
       {"BCD0008B300000" + kMad + "0001" + kMad + "0002" + kMad + "0004" + kKey + "0005" + kKey + "0006" + kKey},
       {0, 1, 2, 4, 5, 6},
       "",
       kKey},
  };
  for (const M1City& c : cities) {
    auto card = Insert(c.code);
    auto city = Detected(c.code);
    EXPECT_EQ(ambrix::g_bCpuCard, 0) << c.code;
    ASSERT_EQ(city->ReadM1Card(), 0) << c.code;
    EXPECT_EQ(Sent(), c.commands) << c.code;
    std::string image;
    for (const int block : c.image) image += sim::ToHex(card->Block(block));
    EXPECT_EQ(city->m_CardData, image) << c.code;
    EXPECT_EQ(city->m_CardNo, c.cardNo) << c.code;
    EXPECT_EQ(city->m_M1Key, c.key) << c.code;
  }
}

TEST_F(CityM1ReadsTest, RefusalsStopBeforeTheBlockImage) {
  const struct {
    const char* what;
    const char* code;
    const char* cardCity;
    const char* failPrefix;  // the card answers this command with `failReply`
    const char* failReply;
    int result;
    std::size_t commands;
  } cases[] = {
      {"Ningbo reads a Changchun card", "1574", "1431", "", "", 840003, 1},
      {"Changchun reads a Ningbo card", "1431", "1574", "", "", 840003, 1},
      {"Harbin reads a Chongqing card", "1451", "1123", "", "", 840003, 1},
      {"Shaoxing reads a Ningbo card", "1575", "1574", "", "", 840003, 1},
      {"first read refused", "1123", "1123", "BCD00000", "6982", 840005, 1},
      {"first read with two blocks only", "1574", "1574", "BCD00000",
       "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F9000", 850002, 1},
      {"block image refused", "1592", "1592", "BCD0008B", "6982", 840005, 1},
      {"no M1 read for Qingdao", "1532", "1574", "", "", 840002, 0},
      {"none for Nanchang", "1791", "1574", "", "", 840002, 0},
      {"none for Shenzhen", "1755", "1574", "", "", 840002, 0},
      {"none for a city without a class", "1576", "1574", "", "", 840002, 0},
  };
  for (const auto& c : cases) {
    auto card = Insert(c.cardCity);
    if (c.failPrefix[0] != '\0') card->FailNext(c.failPrefix, sim::FromHex(c.failReply));
    auto city = Detected(c.code);
    EXPECT_EQ(city->ReadM1Card(), c.result) << c.what;
    EXPECT_EQ(Sent().size(), c.commands) << c.what;
    EXPECT_EQ(city->m_CardData, "") << c.what;
  }
}

}  // namespace
