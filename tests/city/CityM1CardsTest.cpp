// Each MIFARE Classic city's card read, balance and write against a
// simulated card: the rows hold the blocks, checks, balance places and write
// variants that tell the cities apart.
#include "CityCardsFixture.h"
#include "M1Packet.h"
#include "city/CityXiaMen.h"
#include "terminal/CommonFunc.h"

namespace {

using city_test::CityCardsFixture;
using sim::FromHex;
using sim::M1Packet;

// Runs city objects through reading an M1 card, taking the balance and writing the load, with a
// simulated MIFARE Classic card answering the commands. The fixture derives the sector key from
// the card's UID and puts a purse of 1000 in block 8. The table-driven test takes one row per city
// through the whole path, and the later tests pin single rules: refused city checks, card face
// numbers, the choice of half and the write variants. Sent() hands over the commands since its
// last call, so a bare Sent() clears the list before the step whose commands are counted.
const std::string kZero16(16, '0');
const std::string kUid = "0A1B2C3D";

// Tells after which packet of a load m_bWritten becomes 1. The table-driven test sends three
// packets, so there only Never differs from the rest; WriteVariantsConfirmAndReportAsTheirCityDoes
// uses shorter loads to tell the others apart.
enum class Confirms { AfterFirst, Never, AfterThird, AfterSecond };

struct M1City {
  const char* name;
  std::vector<std::pair<int, std::string>> blocks;  // set on the card
  std::string cardNo;
  std::string image;  // the block image command up to its block list
  // Selects the packet of m_M1Blocks that finds the purse: 0 for the first, 1 for the second.
  int half;
  // Counts hex characters into that half's blocks. A 16-byte block takes 32, so 160 means five
  // blocks come before the purse.
  std::size_t offset;
  Confirms confirms;
};

void PrintTo(const M1City& c, std::ostream* out) { *out << c.cardNo.substr(0, 4) << '-' << c.half << '-' << c.offset; }

// Fills with spaces up to the 20 characters expected of m_CardNo: "315012345678" gets eight.
// Longer text would be cut.
std::string Pad20(std::string text) {
  text.resize(20, ' ');
  return text;
}

// Card numbers are put together differently per city. Ningbo's block 2 holds the serial at 4 and
// the city at 12, giving "3150" + "12345678". Harbin's second word 0001E240 is 123456 in decimal,
// padded to eight digits after "1500". Zigong stores the same number low byte first, as 40E20100.
std::vector<M1City> Cities() {
  const std::string block0 = kUid + std::string(24, '0');
  return {
      {"厦门", {}, "6002986516" + std::string(10, ' '), "BCD0008B300000A0A1A2A3A4A5", 1, 64, Confirms::AfterThird},
      {"宁波", {{2, "000012345678" "3150" + kZero16}}, Pad20("315012345678"), "BCD0008B200000A0A1A2A3A4A5", 0, 128,
       Confirms::AfterFirst},
      {"哈尔滨", {{4, "15000000" "0001E240" + kZero16}}, Pad20("150000123456"), "BCD0008B200000A0A1A2A3A4A50004", 0,
       160, Confirms::Never},
      {"绍兴", {{0, block0}, {1, std::string(14, '0') + "3120" + std::string(14, '0')}},
       Pad20(HexToDecShift5(kUid)), "BCD0008B180000A0A1A2A3A4A5", 0, 96, Confirms::Never},
      {"台州", {{0, block0}, {2, std::string(12, '0') + "3180" + kZero16}}, Pad20(HexToDecShift5(kUid)),
       "BCD0008B180000A0A1A2A3A4A5", 1, 0, Confirms::AfterFirst},
      {"长春", {{2, "000012345678" "1300" + kZero16}}, Pad20("130012345678"), "BCD0008B200000A0A1A2A3A4A5", 0, 128,
       Confirms::Never},
      {"重庆", {{4, "40001234567890AB" + kZero16}}, Pad20("40001234567890AB"), "BCD0008B280000A0A1A2A3A4A50001", 1,
       32, Confirms::AfterSecond},
      {"自贡", {{4, "33200000" "40E20100" + kZero16}}, Pad20(HexLEToDecU("40E20100")),
       "BCD0008B280000A0A1A2A3A4A50001", 1, 64, Confirms::AfterFirst},
  };
}

class M1Fixture : public CityCardsFixture {
 protected:
  // The key comes from the same UID the city finds on the card, so the key the city derives opens
  // sectors 1 and 2 (blocks 4 to 11). Sector 0 keeps the MAD key. A block used by a new row must
  // lie in one of these sectors or its read fails.
  void SetUp() override {
    CityCardsFixture::SetUp();
    key = FromHex(DeriveM1Key(kUid));
    card->SetKeyA(0, sim::MifareClassicCard::MadKey());
    card->SetKeyA(1, key);
    card->SetKeyA(2, key);
    card->SetValue(8, 1000, 8);
    sim->InsertCard(card);
  }

  // A packet that reads `fillers` zero blocks, then the purse value block.
  std::string BalancePacket(std::size_t fillers) const {
    M1Packet packet;
    for (std::size_t i = 0; i < fillers; ++i) packet.Read(9, key);
    return packet.Read(8, key).Hex();
  }
  // Builds the two packets whose answers hold the purse. Offset 64 gives 64 / 32 = 2 filler reads,
  // so the purse answer starts at character 64. The other half reads block 10, which the fixture
  // leaves unset, so a city looking in the wrong half does not get 1000.
  std::string Blocks(int half, std::size_t offset) const {
    const std::string target = BalancePacket(offset / 32);
    const std::string other = M1Packet().Read(10, key).Hex();
    return half == 0 ? target + other : other + target;
  }

  std::shared_ptr<sim::MifareClassicCard> card = std::make_shared<sim::MifareClassicCard>(FromHex(kUid));
  sim::Bytes key;
};

class CityM1CardsTest : public M1Fixture, public testing::WithParamInterface<M1City> {};

TEST_P(CityM1CardsTest, ReadsBalancesAndWritesTheCityWay) {
  const M1City& c = GetParam();
  for (const auto& [block, data] : c.blocks) card->SetBlock(block, FromHex(data));
  CommCity& city = City(c.name);
  city.FindCard();
  Sent();
  city.ReadM1Card();
  EXPECT_EQ(city.m_CardNo, c.cardNo);
  const auto reads = Sent();
  ASSERT_EQ(reads.size(), 3u);
  // Only the start is compared, because the block list that follows differs by city.
  EXPECT_EQ(reads[2].substr(0, c.image.size()), c.image);
  EXPECT_FALSE(city.m_CardData.empty());

  // Replaces what ReadM1Card left with packets whose purse position is known, so the balance
  // checks depend on the row's half and offset alone.
  city.m_M1Blocks = Blocks(c.half, c.offset);
  city.GetM1CardInfo();
  EXPECT_EQ(city.m_Blance, "00001000") << c.name;
  EXPECT_EQ(city.GetM1Balance(), "00001000");

  GrantedLoad(city);
  city.m_bLoad = 1;
  // Only the first packet changes the purse: 1000 + 5000 = 6000. The two reads bring the load to
  // three packets, enough for AfterThird to be reached.
  city.m_LoadData = M1Packet().Increment(8, key, 5000).Hex() + M1Packet().Read(9, key).Hex() +
                    M1Packet().Read(9, key).Hex();
  Sent();
  city.M1Load();
  EXPECT_EQ(card->Value(8), 6000) << c.name;
  EXPECT_EQ(Sent().size(), 3u);
  EXPECT_EQ(city.m_bWritten, c.confirms == Confirms::Never ? 0 : 1) << c.name;
}

// The index serves as the test name because gtest accepts only ASCII letters, digits and
// underscores there, which the Chinese city names are not.
INSTANTIATE_TEST_SUITE_P(Cities, CityM1CardsTest, testing::ValuesIn(Cities()),
                         [](const testing::TestParamInfo<M1City>& info) { return std::to_string(info.index); });

class CityM1RulesTest : public M1Fixture {};

// Each block differs from what its city accepts in the city digits, such as 1501 instead of 1500
// for Harbin, and must end in 840003. The rows share one card, but each overwrites the block its
// own city checks.
TEST_F(CityM1RulesTest, CityChecksUseEachCitysOwnText) {
  const struct {
    const char* name;
    int block;
    std::string data;
  } cases[] = {
      {"宁波", 2, "000012345678" "3100" + kZero16},      // "310000" is not what Ningbo checks
      {"自贡", 4, "6430" + std::string(28, '0')},        // nor "643000" for Zigong
      {"哈尔滨", 4, "1501" + std::string(28, '0')},
      {"长春", 2, "000012345678" "3150" + kZero16},
  };
  for (const auto& c : cases) {
    card->SetBlock(c.block, FromHex(c.data));
    CommCity& city = City(c.name);
    city.FindCard();
    Sent();
    ExpectError([&] { city.ReadM1Card(); }, 840003, c.name);
    // A successful read sends three commands, the third being the block image, so two show that
    // the check stopped it.
    EXPECT_EQ(Sent().size(), 2u) << c.name << ": no block image after a refused check";
  }
}

// Text that is not hex gives the same number as a zero serial, whereas an empty serial is an
// error. A leading zero is kept, so the number stays ten digits wide.
TEST_F(CityM1RulesTest, XiamenCardFaceNumber) {
  const struct {
    std::string serial, face;
  } cases[] = {{"0A1B2C3D", "6002986516"}, {"00000000", "9999999999"}, {"FFFFFFFF", "0311360085"},
               {"NOTHEX", "9999999999"}};
  for (const auto& c : cases) EXPECT_EQ(CityXiaMen::CardFaceNumber(c.serial), c.face) << c.serial;
  ExpectError([] { CityXiaMen::CardFaceNumber(""); }, 6, "empty serial");
}

// Block 9 is the filler read first, so its first four digits open the first half and decide which
// half counts. Both halves lead to the same purse value of 1000, so the balance cannot show the
// choice; the number of commands does, one for the first half and two when the second is needed.
TEST_F(CityM1RulesTest, ShaoxingTakesTheSecondHalfForSomePurseLayouts) {
  for (const auto& [head, operations] : std::vector<std::pair<std::string, std::size_t>>{{"5000", 1}, {"50B3", 2}, {"504A", 2}}) {
    card->SetBlock(9, FromHex(head + std::string(28, '0')));
    CommCity& city = City("绍兴");
    // First half: block 9 first, the purse at 96 when it counts; second half:
    // the purse at 32.
    city.m_M1Blocks = BalancePacket(3) + BalancePacket(1);
    Sent();
    EXPECT_EQ(city.GetM1Balance(), "00001000") << head;
    EXPECT_EQ(Sent().size(), operations) << head;
  }
}

// Packet counts sit next to each city's confirming point: two packets leave a Xiamen load
// unconfirmed, as one does for Chongqing, while a purchase in either city is confirmed by its
// first.
TEST_F(CityM1RulesTest, WriteVariantsConfirmAndReportAsTheirCityDoes) {
  const struct {
    const char* name;
    int load;
    int packets;
    int written;
    bool report;  // a failing packet leaves a diagnostic record
  } cases[] = {
      {"宁波", 1, 1, 1, true},  {"哈尔滨", 1, 2, 0, false}, {"厦门", 1, 2, 0, true}, {"厦门", 0, 1, 1, true},
      {"重庆", 1, 1, 0, true},  {"重庆", 0, 1, 1, true},    {"长春", 1, 1, 0, false},
  };
  for (const auto& c : cases) {
    CommCity& city = City(c.name);
    GrantedLoad(city);
    city.m_bLoad = static_cast<std::uint8_t>(c.load);
    city.m_LoadData.clear();
    for (int i = 0; i < c.packets; ++i) city.m_LoadData += M1Packet().Read(9, key).Hex();
    city.M1Load();
    EXPECT_EQ(city.m_bWritten, c.written) << c.name << " load " << c.load;

    // Counted after the successful write, so that only the failing run below can add a record.
    // That run reuses the same m_LoadData.
    const std::size_t records = LogRecords();
    card->FailNext("BCD1048480", {0x6A, 0x80});
    ExpectError([&] { city.M1Load(); }, 11, c.name);
    EXPECT_EQ(LogRecords() > records, c.report) << c.name;
  }
}

TEST_F(CityM1RulesTest, ChongqingPurchaseRunsItsThirdPacketAsAReadAndStops) {
  CommCity& city = City("重庆");
  GrantedLoad(city);
  city.m_bLoad = 0;
  const std::string read = M1Packet().Read(9, key).Hex();
  // Four packets are supplied but three are sent: the third goes out under the read command
  // BCD0040080 and the fourth is dropped.
  city.m_LoadData = read + read + read + read;
  Sent();
  city.M1Load();
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], "BCD1048480" + read);
  EXPECT_EQ(sent[2], "BCD0040080" + read);
  EXPECT_EQ(city.m_bWritten, 1);
}

TEST_F(CityM1RulesTest, PacketsAreCutAt256AndAnEmptyLoadWritesNothing) {
  CommCity& city = City("宁波");
  GrantedLoad(city);
  city.m_LoadData.clear();
  Sent();
  city.M1Load();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(city.m_bWritten, 0);

  const std::string read = M1Packet().Read(9, key).Hex();
  // One full packet of 256 characters plus 44 more: the rest is sent as it is, without padding,
  // and the card's refusal raises error 11.
  city.m_LoadData = read + std::string(44, '0');
  ExpectError([&] { city.M1Load(); }, 11, "a short packet the card refuses");
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], "BCD1048480" + std::string(44, '0'));

  // The length is still 256, so only the two characters that are not hex can cause the failure.
  city.m_LoadData = read.substr(0, 254) + "ZZ";
  ExpectError([&] { city.M1Load(); }, 11, "not hex");
  EXPECT_TRUE(Sent().empty()) << "nothing sent for data that cannot form the command";
}

}  // namespace
