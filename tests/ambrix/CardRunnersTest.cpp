// The runners of the card server's CPU command lists, M1 card scripts and
// Shenzhen scripts, with well-formed and malformed input.
#include <cstdio>

#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "Ambrix/ControlGlobals.h"
#include "CityPurseCards.h"
#include "ControlCityCards.h"
#include "ControlTerminalFixture.h"
#include "M1Packet.h"

namespace {

using ambrix_test::ControlTerminalFixture;
using Commands = std::vector<std::string>;

const std::string kZeros32(32, '0');

class CardRunnersTest : public ControlTerminalFixture {
 protected:
  // The card goes in before the terminal is made. Sent() hands over the commands since its last
  // call, so calling it here drops those of the detection and the tests compare only what a runner
  // sends.
  std::unique_ptr<ambrix::CommCity> Detected(std::shared_ptr<sim::CardModel> card) {
    sim->InsertCard(std::move(card));
    if (!terminal) MakeTerminal();
    auto city = ambrix::MakeCity("1574");
    EXPECT_EQ(city->DetectCard(), 0);
    Sent();
    return city;
  }
};

// A list is a decimal count, two unread characters, then for each command a hex length in
// characters, the command and two unread ones. "0E" is 14 characters, so 7 bytes follow
// "BCB6000007". The whole list is checked before the first command goes out: with the second
// command missing, the good first one is not sent either. An answer is kept between "0A00" and
// "9000", so 15161718 with its status 9000 becomes "0A00151617189000" "9000".
TEST_F(CardRunnersTest, CommandListsRunInOrderAndKeepTheAnswers) {
  const struct {
    const char* what;
    std::string list;
    int result;
    Commands commands;
    std::string answers;
  } cases[] = {
      {"no command", "00", 0, {}, ""},
      {"two commands, characters 2-3 and the two after each command not read",
       "02xx" "0E00A40000023F00yy" "0a00B0950004zz",
       0,
       {"BCB600000700A40000023F00", "BCB600000500B0950004"},
       "0A0090009000" "0A00151617189000" "9000"},
      {"the second fails", "02xx" "0E00A40000023F00yy" "0A00B0870000zz", 840005,
       {"BCB600000700A40000023F00", "BCB600000500B0870000"}, "0A0090009000"},
      {"last command without its trailing two", "01xx" "0E00a40000023f00", 0, {"BCB600000700A40000023F00"},
       "0A0090009000"},
      // Malformed: nothing goes out.
      {"empty", "", 850001, {}, ""},
      {"count of one digit", "1", 850001, {}, ""},
      {"count not decimal", "0A" "xx" "0E00A40000023F00yy", 850001, {}, ""},
      {"no length field", "01xx", 850001, {}, ""},
      {"length field not hex", "01xx" "G000A40000023F00yy", 850001, {}, ""},
      {"command past the end", "01xx" "0E00A40000023F", 850001, {}, ""},
      {"odd command", "01xx" "0D00A40000023F0yy", 850001, {}, ""},
      {"command not hex", "01xx" "0E00A40000023FZZyy", 850001, {}, ""},
      {"second command missing", "02xx" "0E00A40000023F00yy", 850001, {}, ""},
  };
  auto city = Detected(sim::MakeControlCpuCard("1574", keys, 700));
  for (const auto& c : cases) {
    // Stale text shows that a run clears the answers even when it refuses the list.
    city->m_CmdRes = "left over";
    EXPECT_EQ(city->RunApduList(c.list), c.result) << c.what;
    EXPECT_EQ(Sent(), c.commands) << c.what;
    EXPECT_EQ(city->m_CmdRes, c.answers) << c.what;
  }
}

struct Record {
  // '1' returns the record's answer; '0' leaves it out of the result and its count.
  char flag;
  // '0' reads, '1' writes, and '2' serves below as an operation that is refused.
  char operation;
  std::string data;
};

// A card script: random block count, 32 characters not read, the random
// mark, the record count, the records.
std::string Script(const std::string& blocks, const std::string& mark, const std::vector<Record>& records,
                   const char* count = nullptr) {
  char number[8];
  std::snprintf(number, sizeof number, "%02zu", records.size());
  // The head is 2 + 32 + 2 + 2 = 38 characters. A caller's count replaces the real one to make a
  // malformed script.
  std::string script = blocks + std::string(32, 'x') + mark + (count ? count : number);
  for (const Record& r : records) {
    char length[8];
    // The length counts characters, not bytes: 512 characters give "0200".
    std::snprintf(length, sizeof length, "%04zX", r.data.size());
    script += std::string(1, r.flag) + r.operation + length + r.data;
  }
  return script;
}

TEST_F(CardRunnersTest, M1ScriptsReadAndWriteTheBlocks) {
  auto card = sim::MakeControlM1Card("1574", keys, sim::FromHex("0A1B2C3D"));
  auto city = Detected(card);
  // Made from the same four bytes as the card, or the card would refuse the packets.
  const sim::Bytes key = sim::M1SectorKey(keys.m1Root, sim::FromHex("0A1B2C3D"));
  const std::string read = sim::M1Packet().Read(8, key).Hex();
  const sim::Bytes block = sim::FromHex("00112233445566778899AABBCCDDEEFF");
  const std::string write = sim::M1Packet().Write(9, key, block).Hex();
  // Block 8 holds the value 2500 (000009C4) at address 8.
  const std::string value = "C40900003BF6FFFFC409000008F708F7";

  ASSERT_EQ(city->RunM1Script(Script("00", "00", {{'1', '0', read}, {'0', '1', write}, {'1', '0', read}})), 0);
  EXPECT_EQ(Sent(), (Commands{"BCD0048B80" + read, "BCD1048480" + write, "BCD0048B80" + read}));
  EXPECT_EQ(card->Block(9), block);
  // Two of the three records return an answer, hence "02"; the write is done but not counted.
  // "0020" is the answer's 32 characters. The value 2500 stands low byte first as C4090000, then
  // complemented as 3BF6FFFF, then plain again.
  EXPECT_EQ(city->m_CmdRes, "01" + kZeros32 + "00" + "02" + "0020" + value + "0020" + value);

  // Random bytes first: 2 blocks of 8 bytes.
  ASSERT_EQ(city->RunM1Script(Script("02", "5A", {{'0', '0', read}})), 0);
  EXPECT_EQ(Sent(), (Commands{"BC84000010", "BCD0048B80" + read}));
  // The 16 random bytes take 32 characters and are not compared, so the checks below look only
  // before them and, from 68, after them.
  ASSERT_EQ(city->m_CmdRes.size(), 34u + 2 + 32 + 2);
  EXPECT_EQ(city->m_CmdRes.substr(0, 36), "01" + kZeros32 + "5A");
  EXPECT_EQ(city->m_CmdRes.substr(68), "00") << "a record that returns nothing is not counted";

  // 31 blocks still fit the random command.
  ASSERT_EQ(city->RunM1Script(Script("31", "01", {})), 0);
  // 31 * 8 = 248 is F8; 32 blocks would make 256, too much for one length byte.
  EXPECT_EQ(Sent(), Commands{"BC840000F8"});

  // A refused record ends the script; the answers so far are not returned.
  const std::string foreign = sim::M1Packet().Read(8, sim::FromHex("FFFFFFFFFFFF")).Hex();
  EXPECT_EQ(city->RunM1Script(Script("00", "00", {{'1', '0', read}, {'1', '0', foreign}, {'1', '0', read}})),
            840005);
  // The third record is not sent after the refused second. Unlike RunApduList, this runner gives
  // up the first answer as well and leaves only the head.
  EXPECT_EQ(Sent().size(), 2u);
  EXPECT_EQ(city->m_CmdRes, "01" + kZeros32 + "00");
}

TEST_F(CardRunnersTest, MalformedScriptsSendNothing) {
  auto city = Detected(sim::MakeControlM1Card("1574", keys, sim::FromHex("0A1B2C3D")));
  // This key is not the card's. The test above gets 840005 for such a packet, so 850001 means the
  // script was refused before the card saw it.
  const std::string data = sim::M1Packet().Read(8, sim::FromHex("FFFFFFFFFFFF")).Hex();
  // The unknown operation follows a good record and still nothing is sent, so the records are
  // checked before the first one runs.
  const struct {
    const char* what;
    std::string script;
  } cases[] = {
      {"shorter than its head", Script("00", "00", {}).substr(0, 37)},
      {"record count not decimal", Script("00", "00", {}, "0x")},
      {"random count not decimal", Script("A1", "01", {})},
      {"32 random blocks", Script("32", "01", {})},
      {"record count beyond the records", Script("00", "00", {{'1', '0', data}}, "02")},
      {"record past the end", Script("00", "00", {{'1', '0', data}}).substr(0, 38 + 6 + 100)},
      {"odd data", Script("00", "00", {{'1', '0', data + "0"}})},
      {"data not hex", Script("00", "00", {{'1', '0', "ZZ" + data.substr(2)}})},
      {"unknown operation", Script("00", "00", {{'1', '0', data}, {'1', '2', data}})},
      {"more than 255 bytes", Script("00", "00", {{'1', '1', std::string(512, 'A')}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(city->RunM1Script(c.script), 850001) << c.what;
    EXPECT_TRUE(Sent().empty()) << c.what;
  }
  EXPECT_EQ(city->RunM1Script(Script("ZZ", "00", {})), 0) << "the random count is read only when asked for";
}

TEST_F(CardRunnersTest, ShenzhenScriptsCollectTheAnswers) {
  // The card that answers the search with "FF": its terminal ends every
  // pass-through answer with "BC00" in place of "9000".
  sim->InsertCard(sim::MakeControlShenZhenCard(keys, 2000));
  MakeTerminal();
  auto city = ambrix::MakeCity("1755");
  ASSERT_EQ(city->DetectCard(), 0);
  ASSERT_EQ(ambrix::g_nCardType, 4);
  Sent();
  // Each command has a four-digit hex length in characters. No count stands in front, so the
  // script ends with its text.
  const std::string select = "000E" "00A40000023F01";
  const std::string balance = "000A" "805C000204";
  const std::string missing = "000E" "00A40000023F09";  // no such file: "6A82"
  const struct {
    const char* what;
    int cardType;
    std::string script;
    bool done;
    Commands commands;
    std::string answers;
  } cases[] = {
      {"empty script", 4, "", true, {}, ""},
      {"the FF card: the trailing word and the status word go", 4, select + balance, true,
       {"BCB6000007" "00A40000023F01", "BCB6000005" "805C000204"}, "0000" "0008" "000007D0"},
      {"a refused command ends the script, the answers so far stay", 4, select + missing + balance, false,
       {"BCB6000007" "00A40000023F01", "BCB6000007" "00A40000023F09"}, "0000"},
      {"the same answer fails on any other card", 1, select, false, {"BCB6000007" "00A40000023F01"}, ""},
      {"length past the end", 4, "000E00A40000023F", false, {}, ""},
      {"odd APDU", 4, "000D00A40000023F0", false, {}, ""},
      {"APDU not hex", 4, "000E00A40000023FZZ", false, {}, ""},
      {"length not hex", 4, "00G0", false, {}, ""},
  };
  for (const auto& c : cases) {
    // The runner goes by this global: for type 4 it strips the trailing words, so a select leaves
    // "0000" and the balance 2000 leaves "0008" "000007D0".
    ambrix::g_nCardType = c.cardType;
    city->m_CmdRes = "left over";
    EXPECT_EQ(city->RunSZScript(c.script), c.done) << c.what;
    EXPECT_EQ(Sent(), c.commands) << c.what;
    EXPECT_EQ(city->m_CmdRes, c.answers) << c.what;
  }

  // Other cards keep their status words.
  sim->InsertCard(sim::MakeShenZhenPurse(keys, 2000));
  // The loop leaves type 4 behind, so only a new detection can make it 1. The kept "9000" adds
  // four to each length: "0004" and "000C".
  ASSERT_EQ(city->DetectCard(), 0);
  ASSERT_EQ(ambrix::g_nCardType, 1);
  ASSERT_TRUE(city->RunSZScript(select + balance));
  EXPECT_EQ(city->m_CmdRes, "0004" "9000" "000C" "000007D09000");
}

}  // namespace
