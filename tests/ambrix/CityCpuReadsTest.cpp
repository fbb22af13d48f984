// Each CPU city's read against its simulated card: the exact commands, the
// card number, the files, the balance and the city's extras; then the checks
// with their codes.
#include <functional>

#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "ControlCityCards.h"
#include "ControlTerminalFixture.h"

namespace {

using ambrix_test::ControlTerminalFixture;
using Commands = std::vector<std::string>;

// Each entry carries one APDU behind its length: in the first, 07 counts the seven bytes
// 00A40000023F00. In the reads, 85 and 95 are 0x80 plus the file number, so they fetch files 05
// and 15.
const Commands kFiles = {"BCB600000700A40000023F00", "BCB600000500B0850000", "BCB600000700A40000023F01",
                         "BCB600000500B0950000"};
const Commands kBalance = {"BCB600000700A40000023F00", "BCB600000700A40000023F01", "BCB6000005805C000204"};

// Keeps the order of the parts and their repeats, because the tests compare whole command
// sequences.
Commands Join(std::initializer_list<Commands> parts) {
  Commands all;
  for (const Commands& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct CpuCity {
  const char* code;
  Commands commands;
  std::string cardNo;
  std::string spDate;
};

class CityCpuReadsTest : public ControlTerminalFixture {
 protected:
  void SetUp() override { MakeTerminal(); }

  // Detects the card in a new object of `code`; the detection's commands are dropped.
  std::unique_ptr<ambrix::CommCity> Detected(const char* code) {
    auto city = ambrix::MakeCity(code);
    EXPECT_EQ(city->DetectCard(), 0) << code;
    Sent();
    return city;
  }
};

// Shaoxing asks for the balance twice, once at the end of its own files and again in kBalance, and
// Xiamen takes the balance before the files. Comparing the full list pins that order.
TEST_F(CityCpuReadsTest, EachCityReadsItsFilesAndBalance) {
  const CpuCity cities[] = {
      {"1532", Join({kFiles, kBalance}), "2660006912345678", ""},
      {"1123", Join({kFiles, kBalance}), "3104000012345678", ""},
      {"1791", Join({kFiles, kBalance}), "3300000100123456", ""},
      {"1574", Join({kFiles, kBalance}), "3150000012345678", ""},
      {"1575",
       Join({{"BCB600000700A40000023F00", "BCB600000500B0850000", "BCB600000500B0860000", "BCB600000500B202D410",
              "BCB600000500B203D410", "BCB600000700A40000023F01", "BCB600000500B0950000", "BCB6000005805C000204"},
             kBalance}),
       "3120000087654321",
       // file 06 with its length, records 2 and 3 of file 1A, the balance
       "10" "6061626364656667" "B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF" "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF" "000004D2"},
      {"1592", Join({kBalance, kFiles, {"BCB60000050084000004"}}), "3610000055556666", ""},
  };
  for (const CpuCity& c : cities) {
    // The 1234 comes back in two forms: as the decimal field 00001234 in m_Blance and, for
    // Shaoxing, as the hex 000004D2 that ends m_SpDate.
    auto card = sim::MakeControlCpuCard(c.code, keys, 1234);
    sim->InsertCard(card);
    auto city = Detected(c.code);
    EXPECT_EQ(ambrix::g_bCpuCard, 1) << c.code;
    ASSERT_EQ(city->GetCPUCardInfo(), 0) << c.code;
    EXPECT_EQ(Sent(), c.commands) << c.code;
    EXPECT_EQ(city->m_CardNo, c.cardNo) << c.code;
    EXPECT_EQ(city->m_Blance, "00001234") << c.code;
    EXPECT_EQ(city->m_05File, sim::ToHex(card->Binary(0x05))) << c.code;
    EXPECT_EQ(city->m_15File, sim::ToHex(card->Binary(0x15))) << c.code;
    EXPECT_EQ(city->m_SpDate, c.spDate) << c.code;
    // Xiamen's 0084000004 asks for a challenge of four bytes, which is eight hex characters; the
    // other cities send no such command and keep the field empty.
    EXPECT_EQ(city->m_Challenge.size(), std::string(c.code) == "1592" ? 8u : 0u) << c.code;
  }
}

// The count shows where a read stopped, with the refused command included: file 15 is the fourth
// command of kFiles, hence 4, and a refused balance is the last of the seven in kFiles and
// kBalance. A wrong city or card type stops at 2, right after file 05.
TEST_F(CityCpuReadsTest, ChecksRefuseWithTheirCodes) {
  struct Case {
    const char* what;
    const char* code;
    const char* cardCity;
    std::function<void(sim::CpuPurseCard&)> arrange;
    int result;
    std::size_t commands;  // sent by the read, up to where it stopped
  };
  // The file 05 cut to seven bytes still holds 3150, the Ningbo prefix, so that row ends in the
  // length's code 850002 and not in the city's 840003.
  const Case cases[] = {
      {"Ningbo reads a Shaoxing card", "1574", "1575", [](sim::CpuPurseCard&) {}, 840003, 2},
      {"Chongqing looks at bytes 10-11", "1123", "1574", [](sim::CpuPurseCard&) {}, 840003, 2},
      {"Xiamen checks no city", "1592", "1574", [](sim::CpuPurseCard&) {}, 0, 8},
      {"Qingdao card of an unlisted type", "1532", "1532",
       [](sim::CpuPurseCard& card) {
         // Works on a copy of the file and puts it back with bytes 10 and 11 changed, leaving the
         // rest of the Qingdao card as it was.
         sim::Bytes file = card.Binary(0x05);
         file[10] = 0x00;
         file[11] = 0x71;  // "0071" is not a Qingdao card type
         card.SetBinary(0x05, file);
       },
       840002, 2},
      {"Qingdao card of the listed type 0018", "1532", "1532",
       [](sim::CpuPurseCard& card) {
         sim::Bytes file = card.Binary(0x05);
         file[10] = 0x00;
         file[11] = 0x18;
         card.SetBinary(0x05, file);
       },
       0, 7},
      {"file 15 refused", "1791", "1791", [](sim::CpuPurseCard& card) { card.FailNext("00B095", 0x6A82); }, 840005,
       4},
      {"file 05 too short for the card number", "1574", "1574",
       [](sim::CpuPurseCard& card) { card.SetBinary(0x05, sim::FromHex("00003150000012")); }, 850002, 2},
      {"balance refused", "1123", "1123", [](sim::CpuPurseCard& card) { card.FailNext("805C", 0x6985); }, 840005,
       7},
      {"Shaoxing record 3 refused", "1575", "1575", [](sim::CpuPurseCard& card) { card.FailNext("00B203", 0x6A83); },
       840005, 5},
      {"Xiamen challenge refused", "1592", "1592", [](sim::CpuPurseCard& card) { card.FailNext("0084", 0x6D00); },
       840005, 8},
  };
  for (const Case& c : cases) {
    auto card = sim::MakeControlCpuCard(c.cardCity, keys, 500);
    c.arrange(*card);
    sim->InsertCard(card);
    auto city = Detected(c.code);
    EXPECT_EQ(city->GetCPUCardInfo(), c.result) << c.what;
    EXPECT_EQ(Sent().size(), c.commands) << c.what;
  }
}

// One Ningbo card stays inserted for the four codes. The empty command list shows that both calls
// refuse before they touch the card.
TEST_F(CityCpuReadsTest, CitiesWithoutACpuReadRefuseTheCard) {
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 500));
  for (const char* code : {"1451", "1755", "1431", "1576"}) {
    auto city = Detected(code);
    EXPECT_EQ(city->GetCPUCardInfo(), 840002) << code;
    EXPECT_EQ(city->ReadCPUCardNo(), 840002) << code;
    EXPECT_TRUE(Sent().empty()) << code;
  }
}

// In the list, 0E is 14, the number of characters in the APDU text behind it. After the list has
// run, the expected commands repeat the file reads and the challenge but not the balance.
TEST_F(CityCpuReadsTest, ReselectAfterAListReadsTheFilesAgain) {
  sim->InsertCard(sim::MakeControlCpuCard("1592", keys, 800));
  auto city = Detected("1592");
  ASSERT_EQ(city->RunApduListAndReselect("01XX" "0E" "00A40000023F01" "YY"), 0);
  EXPECT_EQ(Sent(), Join({{"BCB600000700A40000023F01", "BCC7000000", "BC3600000100", "BC74000000"}, kFiles,
                          {"BCB60000050084000004"}}));
  EXPECT_EQ(city->m_CardNo, "3610000055556666");
  EXPECT_EQ(city->m_Challenge.size(), 8u);
  // 0A is ten, the number of characters that follow it.
  EXPECT_EQ(city->m_CmdRes, "0A0090009000");
}

}  // namespace
