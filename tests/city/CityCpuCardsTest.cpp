// Each CPU city's card read, balance, initialise and credit against a
// simulated e-purse whose files carry the city's layout; the rows hold what
// tells the cities apart.
#include <algorithm>

#include "CityCardsFixture.h"
#include "city/CityShaoXing.h"
#include "terminal/CommonFunc.h"

namespace {

using city_test::CityCardsFixture;
using sim::FromHex;

// The PIN verified before a load: none, two or three bytes from the settings, or six bytes that
// arrive with the card query.
enum class Pin { None, Two, Three, FromQuery };
// What a purchase does with the 9 bytes of GET DATA: no such command at all, overwrite 18
// characters of the card data from position 16, or add them at its end.
enum class Purchase { Nothing, Replace, Append };

// Offsets count hex characters, not bytes. In read05 and read15 the last byte is the length asked
// for: 1E is 30 bytes, 22 is 34, and 00 takes the whole file.
struct CpuCity {
  const char* id;           // the row's name in test names
  const char* name;
  std::size_t checkAt;      // reply offset of the city text
  const char* cityText;
  std::size_t numberAt;     // reply offset of the card number
  bool decimalTail;         // 8 characters, then 8 hex digits shown as decimal
  const char* read05;
  const char* read15;
  bool serialHead;          // the card data begins with the serial
  Pin pin;
  Purchase purchase;
};

// GoogleTest finds this function by argument lookup and uses it to print a row; otherwise it would
// dump the bytes of the struct.
void PrintTo(const CpuCity& c, std::ostream* out) { *out << c.id; }

// The Xiamen file write test takes kCities[1], so that row has to keep its place.
const CpuCity kCities[] = {
    {"Nanchang", "南昌", 8, "3300", 20, true, "BCB600000500B085001E", "BCB600000500B0950022", true, Pin::Two, Purchase::Replace},
    {"Xiamen", "厦门", 0, nullptr, 44, false, "BCB600000500B0850000", "BCB600000500B0950000", true, Pin::None, Purchase::Nothing},
    {"Ningbo", "宁波", 8, "3150", 20, false, "BCB600000500B0850000", "BCB600000500B0950000", true, Pin::Three, Purchase::Replace},
    {"Qingdao", "青岛", 8, "2660", 20, true, "BCB600000500B085001E", "BCB600000500B095001E", true, Pin::Two, Purchase::Nothing},
    {"Shaoxing", "绍兴", 8, "3120", 20, false, "BCB600000500B0850000", "BCB600000500B0950000", false, Pin::Three, Purchase::Append},
    {"Taizhou", "台州", 8, "3180", 20, false, "BCB600000500B0850000", "BCB600000500B0950000", true, Pin::Three, Purchase::Replace},
    {"Chongqing", "重庆", 24, "4000", 28, false, "BCB600000500B0850000", "BCB600000500B0950000", true, Pin::FromQuery, Purchase::Nothing},
};

const char* const kNumber = "26601001";       // Qingdao's type list takes "1001"
const char* const kNumberHex = "0001E240";    // 123456
const char* const kWideNumber = "3104000012345678";
const char* const kPinTwo = "5831";           // the sample settings'
const char* const kPinThree = "602147";
// Set on the card as PIN 1. In the Qingdao load the same value travels behind the load data and
// opens the way to the record file.
const char* const kVerifyData = "1122334455AA";

// File 05 (80 bytes) with the city text and the card number where the city
// reads them; reply offsets are 4 more than file offsets.
std::string File05(const CpuCity& c, const char* cityText) {
  std::string hex(160, '0');
  // A null city text leaves the zeros in place. For Nanchang, reply offset 8 becomes file position
  // 4, so 3300 fills the third and fourth bytes.
  if (cityText) hex.replace(c.checkAt - 4, 4, cityText);
  if (c.decimalTail)
    hex.replace(c.numberAt - 4, 16, std::string(kNumber) + kNumberHex);
  else
    hex.replace(c.numberAt - 4, 16, kWideNumber);
  return hex;
}

// The lengths 07, 08 and 0B are the 5 header bytes plus a PIN of 2, 3 or 6 bytes. The prefixes
// stop before the PIN reference, so verifies of PIN 0 and of PIN 1 both count.
bool AnyVerify(const std::vector<std::string>& sent) {
  return CityCardsFixture::HasPrefix(sent, "BCB6000007002000") || CityCardsFixture::HasPrefix(sent, "BCB6000008002000") ||
         CityCardsFixture::HasPrefix(sent, "BCB600000B002000");
}

std::string ExpectedNumber(const CpuCity& c) {
  // Both forms fill 20 characters: 0001E240 becomes 123456, padded to 00123456, and four blanks
  // follow; the wide number is 16 characters plus the same blanks.
  return c.decimalTail ? std::string(kNumber) + "00123456    " : std::string(kWideNumber) + "    ";
}

class CityCpuCardsTest : public CityCardsFixture, public testing::WithParamInterface<CpuCity> {
 protected:
  void SetUp() override {
    CityCardsFixture::SetUp();
    const CpuCity& c = GetParam();
    card->SetBinary(0x05, FromHex(File05(c, c.cityText)));
    // 34 bytes, as many as the longest fixed read of this file (Nanchang's 22) asks for.
    card->SetBinary(0x15, FromHex(std::string(68, '7')));
    // Replaces the three-byte PIN that InsertPurse set. The six-byte value is the one Chongqing's
    // card query delivers.
    card->SetPin(0, FromHex(c.pin == Pin::Two ? kPinTwo : c.pin == Pin::Three ? kPinThree : "123456FFFFFF"));
    card->SetPin(1, FromHex(kVerifyData));
    card->SetData(FromHex("DDDDDDDDDDDDDDDDEE"));
  }

  // Runs while the fixture is constructed, after the base has its settings and keys but before
  // SetUp, so the card already lies in the field when the terminal is opened. SetUp then changes
  // the files and PINs of this same card.
  std::shared_ptr<sim::CpuPurseCard> card = InsertPurse();
};

TEST_P(CityCpuCardsTest, ReadsTheCityLayoutThenLoadsThePurse) {
  const CpuCity& c = GetParam();
  CommCity& city = City(c.name);
  city.FindCard();
  // Throws away the commands of finding the card, so that the next call returns those of the card
  // read alone.
  Sent();
  city.GetCPUCardInfo();
  const auto reads = Sent();
  EXPECT_TRUE(Has(reads, c.read05) && Has(reads, c.read15)) << c.name;
  EXPECT_EQ(city.m_CardNo, ExpectedNumber(c));
  EXPECT_EQ(city.m_Blance, "00001000");
  if (std::string(c.name) == "厦门") {  // the card's challenge
    ASSERT_EQ(city.m_strReserved1.size(), 20u);
    EXPECT_EQ(city.m_strReserved1.substr(8), std::string(12, ' '));
  }
  if (c.serialHead) {
    EXPECT_EQ(city.m_CardData.rfind(city.m_CardSerial, 0), 0u);
    // The comparison stops at 60 characters because Nanchang and Qingdao read just 30 of the 80
    // bytes of file 05.
    EXPECT_NE(city.m_CardData.find(File05(c, c.cityText).substr(0, 60)), std::string::npos);
  } else {
    EXPECT_EQ(city.m_CardData, File05(c, c.cityText) + std::string(68, '7'));
  }
  // Qingdao reads 30 of the 34 bytes of file 15, so 60 characters is the most that holds for every
  // row.
  EXPECT_EQ(city.m_CardData.substr(city.m_CardData.size() - 60), std::string(60, '7'));

  // The load: the card query, the initialise with the city's own step, the
  // load message, the credit.
  city.m_bLoad = 1;
  // Has to come before InitLoad: Chongqing takes its PIN from the answer to this query.
  city.QueryCard("4");
  city.InitLoad(50);
  const auto init = Sent();
  const std::string verify = c.pin == Pin::Two        ? std::string("BCB60000070020000002") + kPinTwo
                             : c.pin == Pin::Three    ? std::string("BCB60000080020000003") + kPinThree
                             : c.pin == Pin::FromQuery ? "BCB600000B0020000006123456FFFFFF"
                                                       : "";
  if (!verify.empty())
    EXPECT_TRUE(Has(init, verify)) << c.name;
  else
    EXPECT_FALSE(AnyVerify(init)) << c.name;
  EXPECT_FALSE(HasPrefix(init, "BCB600000580CA")) << "no GET DATA for a load";
  city.PreLoadCheck();
  city.DoLoad();
  // Has to stand between DoLoad, which brings the load data, and CPULoad, which uses it. Qingdao
  // expects 12 more characters for the second PIN and then the head of the record.
  if (std::string(c.name) == "青岛") city.m_LoadData += kVerifyData + std::string("A1A2A3");
  city.CPULoad();
  // The purse held 1000 cents and 50 yuan adds 5000.
  EXPECT_EQ(card->Balance(), 6000u) << c.name;
  EXPECT_EQ(city.m_bWritten, 1);
  if (std::string(c.name) == "青岛") {
    // An assertion that ends the test, because front() on an empty list is undefined. The record
    // closes with the TAC of the credit, so it can be built only once the credit is done.
    ASSERT_FALSE(card->Records(0x1A).empty());
    EXPECT_EQ(sim::ToHex(card->Records(0x1A).front()), "A1A2A3" + city.m_Tac);
    EXPECT_EQ(city.m_VerifyData, kVerifyData);
  }
}

TEST_P(CityCpuCardsTest, PurchaseUsesTheCardDataForm) {
  const CpuCity& c = GetParam();
  CommCity& city = City(c.name);
  city.FindCard();
  city.GetCPUCardInfo();
  // A copy, since InitLoad may change the card data in place.
  const std::string before = city.m_CardData;
  city.m_bLoad = 0;
  // No card query runs in this test, so the terminal number that InitLoad needs is set by hand.
  city.m_TermNo = "0A1B2C3D4E5F";
  Sent();
  city.InitLoad(1);
  const auto sent = Sent();
  EXPECT_FALSE(AnyVerify(sent)) << c.name << ": no PIN for a purchase";
  EXPECT_EQ(Has(sent, "BCB600000580CA000009"), c.purchase != Purchase::Nothing) << c.name;
  std::string expected = before;
  // Replacing 18 characters with 18 keeps the length: the data is the same up to position 16 and
  // again from position 34.
  if (c.purchase == Purchase::Replace) expected.replace(16, 18, "DDDDDDDDDDDDDDDDEE");
  if (c.purchase == Purchase::Append) expected += "DDDDDDDDDDDDDDDDEE";
  EXPECT_EQ(city.m_CardData, expected) << c.name;
}

std::vector<CpuCity> CitiesWhere(bool (*keep)(const CpuCity&)) {
  std::vector<CpuCity> rows;
  for (const CpuCity& c : kCities)
    if (keep(c)) rows.push_back(c);
  return rows;
}

// GoogleTest allows only ASCII letters, digits and underscores in test names, so the id is used
// and not the Chinese name.
std::string RowName(const testing::TestParamInfo<CpuCity>& info) { return info.param.id; }

// The cities that check the city text of the card (Xiamen does not).
class CityCheckTest : public CityCpuCardsTest {};

TEST_P(CityCheckTest, RefusesACardOfAnotherCity) {
  const CpuCity& c = GetParam();
  // 3100 is the city text of no row. The card number stays valid, so the refusal can come only
  // from the city check.
  card->SetBinary(0x05, FromHex(File05(c, "3100")));
  CommCity& city = City(c.name);
  city.FindCard();
  ExpectError([&] { city.ReadCPUCardNo(); }, 840003, c.name);
}

// The cities that verify a PIN before a load (Xiamen does not).
class CityPinTest : public CityCpuCardsTest {};

TEST_P(CityPinTest, MissingPinFailsBeforeAnyVerify) {
  const CpuCity& c = GetParam();
  CommCity& city = City(c.name);
  city.FindCard();
  city.m_bLoad = 1;
  city.m_TermNo = "0A1B2C3D4E5F";
  // Empty settings take away the two- and three-byte PINs, and clearing m_LoadPin takes away the
  // one from the query, so every kind of row is without a PIN. SetUp loads the PINs again for the
  // next test.
  city_steps::LoadCityPinSettings(platform::OperatorSettings{});
  city.m_LoadPin.clear();
  Sent();
  ExpectError([&] { city.InitLoad(50); }, 8, c.name);
  EXPECT_FALSE(AnyVerify(Sent())) << c.name;
  EXPECT_EQ(card->Balance(), 1000u);
}

TEST_P(CityPinTest, WrongPinStopsTheLoadWithCode8) {
  const CpuCity& c = GetParam();
  // The wrong PIN has the length the city sends, so the card refuses its value and not its form.
  card->SetPin(0, FromHex(c.pin == Pin::Three ? "111111" : c.pin == Pin::Two ? "1111" : "111111111111"));
  CommCity& city = City(c.name);
  city.FindCard();
  city.m_bLoad = 1;
  city.m_TermNo = "0A1B2C3D4E5F";
  // Stands in for the card query's answer; Chongqing sends it and the card, now holding
  // 111111111111, refuses it.
  city.m_LoadPin = "123456FFFFFF";
  ExpectError([&] { city.InitLoad(50); }, 8, c.name);
  EXPECT_FALSE(HasPrefix(Sent(), "BCB600001080500002")) << "no initialise after a refused PIN";
}

INSTANTIATE_TEST_SUITE_P(Cities, CityCpuCardsTest, testing::ValuesIn(kCities), RowName);
// The derived fixtures inherit the setup but not the TEST_P bodies of CityCpuCardsTest, so these
// two suites run just their own test on the filtered rows.
INSTANTIATE_TEST_SUITE_P(Cities, CityCheckTest,
                         testing::ValuesIn(CitiesWhere([](const CpuCity& c) { return c.cityText != nullptr; })),
                         RowName);
INSTANTIATE_TEST_SUITE_P(Cities, CityPinTest,
                         testing::ValuesIn(CitiesWhere([](const CpuCity& c) { return c.pin != Pin::None; })), RowName);

class CityCpuRulesTest : public CityCardsFixture {};

TEST_F(CityCpuRulesTest, QingdaoRefusesCardTypesOutsideItsList) {
  // A code of 0 marks an accepted type. The type stands behind 2660 in the card number, as in
  // 266010010001E240.
  for (const auto& [type, code] : std::vector<std::pair<std::string, int>>{{"0005", 840002}, {"1001", 0}}) {
    auto card = InsertPurse();
    std::string file(160, '0');
    file.replace(4, 4, "2660");
    file.replace(16, 16, "2660" + type + kNumberHex);
    card->SetBinary(0x05, FromHex(file));
    card->SetBinary(0x15, FromHex(std::string(60, '7')));
    CommCity& city = City("青岛");
    city.FindCard();
    Sent();
    if (code) {
      ExpectError([&] { city.ReadCPUCardNo(); }, code, type);
      EXPECT_FALSE(Has(Sent(), "BCB600000700A40000023F01")) << "stopped before the second file";
    } else {
      EXPECT_NO_THROW(city.ReadCPUCardNo());
    }
  }
}

TEST_F(CityCpuRulesTest, QingdaoAppendsNoRecordForAPurchaseOrAnUnwrittenLoad) {
  auto card = InsertPurse();
  // With the right PIN on the card a verify would succeed, so a missing record cannot be put down
  // to a refused PIN.
  card->SetPin(1, FromHex(kVerifyData));
  CommCity& city = City("青岛");
  city.FindCard();
  city.m_bLoad = 0;
  city.m_bWritten = 0;
  city.m_LoadData = std::string("20240229101500A1B2C3D4") + kVerifyData + "A1A2A3";
  // No initialise went before: the debit is refused, nothing is written.
  try {
    city.CPULoad();
  } catch (const MyRunTimeError&) {
  }
  EXPECT_EQ(city.m_bWritten, 0);
  EXPECT_FALSE(AnyVerify(Sent()));
  EXPECT_TRUE(card->Records(0x1A).empty());
}

// Xiamen's front-end may answer the card query with 011011 and 16 hex digits
// of file data: the file is written to the card, which is found and read
// again, and the query is sent again. A front-end that keeps asking is
// refused after three writes.
TEST_F(CityCpuRulesTest, XiamenWritesTheFileItsFrontEndAsksForAndQueriesAgain) {
  const std::string fileData = "1122334455667788";
  const std::string write = "BCB600000D04D6950808" + fileData;
  auto content = frontEnd_.Content();
  // The same 16 digits serve both answers: after 011011 they are the file data, and after 000000
  // the first 12 are taken as the terminal number, which the last check of the loop confirms.
  content.termNo = fileData;  // the data between flags and reserved fields
  content.loadPin.clear();
  content.cpuQueryExtra.clear();
  frontEnd_.SetContent(content);
  const auto queries = [this] {
    const auto requests = frontEnd_.Requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& request) { return request.messageNo == "1301"; });
  };
  struct Row {
    int asks;              // 011011 answers before "000000"
    const char* thrown;    // nullptr: the query succeeds
    // Three requests are still served and the fourth query succeeds. With four, the fourth answer
    // is refused without a write. Either way there is one query more than there are writes.
    long writes;
  } rows[] = {{1, nullptr, 1}, {3, nullptr, 3}, {4, "M1写卡异常，请联系通卡公司！", 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.asks) + " asks");
    auto card = InsertPurse();
    card->SetBinary(0x05, FromHex(File05(kCities[1], nullptr)));
    card->SetBinary(0x15, sim::Bytes(32, 0x00));
    CommCity& city = City("厦门");
    city.FindCard();
    city.GetCPUCardInfo();
    Sent();
    frontEnd_.ClearRequests();
    frontEnd_.Plan("1301", {"011011"}, row.asks);
    std::string thrown;
    try {
      city.QueryCard("4");
    } catch (const MyRunTimeError& e) {
      thrown = e.what();
    }
    EXPECT_EQ(thrown, row.thrown ? row.thrown : "");
    const auto sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), write), row.writes);
    EXPECT_EQ(queries(), row.writes + 1);
    EXPECT_EQ(sim::ToHex(card->Binary(0x15)).substr(16, 16), fileData);
    if (!row.thrown) {
      EXPECT_EQ(city.m_TermNo, "112233445566");
    }
  }
}

TEST_F(CityCpuRulesTest, ShaoxingTradeRecordReadsFileAndTwoRecords) {
  auto card = InsertPurse();
  std::string file(32, '0');
  file.replace(4, 4, "3120");
  card->SetBinary(0x05, FromHex(file));
  card->SetRecords(0x1A, {FromHex(std::string(32, '1')), FromHex(std::string(32, '2')), FromHex(std::string(32, '3'))});
  CommCity& city = City("绍兴");
  city.FindCard();
  city.ReadTradeRecord();
  // The record listed last is read first, then the one before it; the record of 1s is not read.
  EXPECT_EQ(city.m_CardData, file + std::string(32, '3') + std::string(32, '2'));

  file.replace(4, 4, "3180");
  card->SetBinary(0x05, FromHex(file));
  ExpectError([&] { city.ReadTradeRecord(); }, 840003, "another city's card");
  // Keep this last: City() replaces the current city object, so the reference named city must not
  // be used after it.
  ExpectError([&] { City("宁波").ReadTradeRecord(); }, 840002, "only Shaoxing reads records");
}

}  // namespace
