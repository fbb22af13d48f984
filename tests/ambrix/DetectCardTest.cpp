// Card detection as a table over the terminal's search, activation and probe
// answers.
#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "ControlCityCards.h"
#include "ControlTerminalFixture.h"
#include "ScriptedCard.h"

namespace {

using ambrix_test::ControlTerminalFixture;
using Commands = std::vector<std::string>;

const std::string kSearch = "BC3600000100";
const std::string kActivate = "BC74000000";
const std::string kProbe = "BCD00000080000A0A1A2A3A4A5";
const std::string kKey = "C563A36EC96F";  // the issuer's key of serial 0A1B2C3D (see the M1 reads)

struct Row {
  const char* what;
  const char* city;
  std::string search;    // the whole terminal reply; "" none
  std::string activate;  // the whole terminal reply; "" none
  std::string probe;     // the whole terminal reply; "" none
  int result;
  std::string serial;
  int cpu;   // g_bCpuCard afterwards
  int kind;  // g_nCardType afterwards
  Commands commands;  // after the reset
};

class DetectCardTest : public ControlTerminalFixture {
 protected:
  void SetUp() override { MakeTerminal(); }
};

TEST_F(DetectCardTest, ClassifiesByTheSearchAndActivationAnswers) {
  // A row adds the type byte and the status to this: with 08 and 9000 the reply is
  // 0A000A1B2C3D089000, from which the serial 0A1B2C3D is taken.
  const std::string m1 = "0A000A1B2C3D";  // the header and the serial
  // Where the serial comes from depends on the card. An FF card in city 1755 gives its 16 digits
  // plus 534E00. An activation answer of 20 or 30 characters, status included, gives the 16 before
  // the status. One of 18 with 7 as its third character has only four digits to give, so 0A1B2C3D
  // from the search, AABB and 00 make 0A1B2C3DAABB00. A probe answer gives its first eight
  // characters, even where the search named another serial. A refused card leaves the serial
  // empty.
  const Row rows[] = {
      {"M1 type 08", "1574", m1 + "089000", "", "", 0, "0A1B2C3D", 0, 0, {kSearch}},
      {"M1 type 18", "1574", m1 + "189000", "", "", 0, "0A1B2C3D", 0, 0, {kSearch}},
      {"M1 type 88", "1574", m1 + "889000", "", "", 0, "0A1B2C3D", 0, 0, {kSearch}},
      {"M1 type 09", "1574", m1 + "099000", "", "", 0, "0A1B2C3D", 0, 0, {kSearch}},
      {"M1 type 00", "1574", m1 + "009000", "", "", 0, "0A1B2C3D", 0, 0, {kSearch}},
      {"M1 type 04", "1574", m1 + "049000", "", "", 0, "0A1B2C3D", 0, 0, {kSearch}},
      {"Shenzhen FF card", "1755", "0A005180000012345678FF9000", "", "", 0, "5180000012345678534E00", 1, 4,
       {kSearch}},
      {"FF card outside Shenzhen", "1574", "0A005180000012345678FF9000", "", "", 840002, "", 1, 4, {kSearch}},
      {"FF card with a short answer", "1755", "0A0051800000FF9000", "", "", 840002, "", 1, 4, {kSearch}},
      {"FE card", "1574", m1 + "FE9000", "", "", 840002, "", 1, 1, {kSearch}},
      {"CPU card, long answer to select", "1574", m1 + "209000", "0D788070023104000000001234" "9000", "", 0,
       "3104000000001234", 1, 1, {kSearch, kActivate}},
      {"CPU card, answer of exactly 20", "1574", m1 + "209000", "1122334455667788" "9000", "", 0,
       "1122334455667788", 1, 1, {kSearch, kActivate}},
      {"CPU card, 18 with a third character 7", "1574", m1 + "209000", "0578807002AABB" "9000", "", 0,
       "0A1B2C3DAABB00", 1, 1, {kSearch, kActivate}},
      {"CPU card, 18 without", "1574", m1 + "209000", "0588807002AABB" "9000", "", 840002, "", 1, 1,
       {kSearch, kActivate}},
      {"CPU card, too short for the rule", "1574", m1 + "209000", "05788070" "9000", "", 840002, "", 1, 1,
       {kSearch, kActivate}},
      {"CPU card that never activates", "1574", m1 + "209000", "6A81", "", 840004, "", 1, 1,
       {kSearch, kActivate, kSearch, kActivate}},
      {"no card", "1574", "6A82", "", "", 840001, "", 1, 1, {kSearch}},
      {"search answer without a type", "1574", "9000", "", "", 840002, "", 1, 1, {kSearch}},
      {"search answer without a serial", "1574", "0A00089000", "", "", 840002, "", 1, 1, {kSearch}},
      {"Xiamen: the probe finds an M1 card", "1592", m1 + "289000", "", "0B2C3D4E" + std::string(24, '0') + "9000", 0,
       "0B2C3D4E", 0, 0, {kSearch, kProbe}},
      {"Xiamen: a CPU card fails the probe", "1592", m1 + "209000", "1122334455667788" "9000", "6D00", 0,
       "1122334455667788", 1, 1, {kSearch, kProbe, kActivate}},
      {"Xiamen: a probe answer without a serial", "1592", m1 + "289000", "", "0B2C9000", 840002, "", 1, 1,
       {kSearch, kProbe}},
      {"other cities send no probe", "1574", m1 + "289000", "1122334455667788" "9000", "9000", 0,
       "1122334455667788", 1, 1, {kSearch, kActivate}},
  };
  for (const Row& row : rows) {
    auto card = std::make_shared<sim::ScriptedCard>();
    if (!row.search.empty()) card->Answer(sim::FromHex(kSearch), sim::FromHex(row.search));
    if (!row.activate.empty()) card->Answer(sim::FromHex(kActivate), sim::FromHex(row.activate));
    if (!row.probe.empty()) card->Answer(sim::FromHex(kProbe), sim::FromHex(row.probe));
    sim->InsertCard(card);
    // Set to 1 beforehand, so the 0 of an M1 card and the 4 of an FF card must have been written
    // by DetectCard. An FF card refused outside city 1755 still leaves 4 behind.
    ambrix::g_bCpuCard = 1;
    ambrix::g_nCardType = 1;
    auto city = ambrix::MakeCity(row.city);
    // Leftovers of an earlier card: DetectCard has to clear them even when it refuses the new one,
    // since the checks below hold for every row.
    city->m_CardNo = "stale";
    city->m_bWritten = 1;
    EXPECT_EQ(city->DetectCard(), row.result) << row.what;
    EXPECT_EQ(city->m_CardSerial, row.serial) << row.what;
    EXPECT_EQ(ambrix::g_bCpuCard, row.cpu) << row.what;
    EXPECT_EQ(ambrix::g_nCardType, row.kind) << row.what;
    Commands sent = Sent();
    // When DetectCard had to connect the terminal first, three commands stand before the reset.
    // They are cut off so that all rows compare alike from the reset on.
    if (!sent.empty() && sent.front() == "FF00000014") sent.erase(sent.begin(), sent.begin() + 3);  // the connect
    ASSERT_FALSE(sent.empty()) << row.what;
    EXPECT_EQ(sent.front(), "BCC7000000") << row.what;
    EXPECT_EQ(Commands(sent.begin() + 1, sent.end()), row.commands) << row.what;
    EXPECT_EQ(city->m_CardNo, "") << row.what;
    EXPECT_EQ(city->m_afterBlance, "10000000") << row.what;
    EXPECT_EQ(city->m_bWritten, 0) << row.what;
  }
}

TEST_F(DetectCardTest, KeysAndSerialsOfTheCards) {
  auto card = sim::MakeControlCpuCard("1574", keys, 0);
  sim->InsertCard(card);
  auto city = ambrix::MakeCity("1574");
  ASSERT_EQ(city->DetectCard(), 0);
  EXPECT_EQ(city->m_CSN, "5A112233");
  EXPECT_EQ(city->m_CardSerial, "3104000000001234");

  // With type 28 in city 1592 the card is recognised by the probe, as in the Xiamen row of the
  // table above, not by its type byte.
  sim->InsertCard(sim::MakeControlM1Card("1592", keys, sim::FromHex("0A1B2C3D"), 0x28));  // an unlisted type
  city = ambrix::MakeCity("1592");
  ASSERT_EQ(city->DetectCard(), 0);
  EXPECT_EQ(ambrix::g_nCardType, 0);
  EXPECT_EQ(city->m_CardSerial, "0A1B2C3D");
  EXPECT_EQ(city->m_M1Key, kKey);

  sim->InsertCard(sim::MakeControlShenZhenCard(keys, 0));
  city = ambrix::MakeCity("1755");
  ASSERT_EQ(city->DetectCard(), 0);
  EXPECT_EQ(ambrix::g_nCardType, 4);
  EXPECT_EQ(city->m_CardSerial, "5180000012345678534E00");
}

TEST_F(DetectCardTest, ActivationMissedOnceIsTriedAgain) {
  auto card = sim::MakeControlCpuCard("1574", keys, 0);
  // Only the first activation fails. The retry goes back to the search instead of repeating the
  // activation alone, so both commands appear twice; a second failure would end in 840004, as the
  // table shows.
  card->FailNextTerminalCommand("BC74", sim::FromHex("6A81"));
  sim->InsertCard(card);
  auto city = ambrix::MakeCity("1574");
  // Connects the terminal now, and the Sent() after it drops the connect commands, so the list
  // compared at the end starts with the reset.
  ASSERT_EQ(terminal->GetPosStatus(), 0);
  Sent();
  EXPECT_EQ(city->DetectCard(), 0);
  EXPECT_EQ(city->m_CardSerial, "3104000000001234");
  EXPECT_EQ(Sent(), (Commands{"BCC7000000", kSearch, kActivate, kSearch, kActivate}));
}

TEST_F(DetectCardTest, TerminalStatusAndResetComeFirst) {
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 0));
  auto city = ambrix::MakeCity("1574");
  ASSERT_EQ(terminal->GetPosStatus(), 0);
  // The queued reply answers the next command, and with the terminal already connected that is the
  // reset. DetectCard then stops, although a good card is present.
  sim->QueueReply(sim::FromHex("6D00"));  // the reset refused
  EXPECT_EQ(city->DetectCard(), 830004);

  // With no device and the connection closed, the status check fails first, and no command reaches
  // the terminal.
  devices.RemoveAll();
  terminal->DisConnectReader();
  EXPECT_EQ(city->DetectCard(), 830001);
  // Commands() still holds the three of the connect made by GetPosStatus; the refused reset is the
  // fourth.
  EXPECT_EQ(sim->Commands().size(), 4u) << "nothing after the refused reset";
}

TEST_F(DetectCardTest, IssuerKeyMissingRefusesTheM1Card) {
  sim::AppendOperatorSettings(folder / "operator.xml", "<AmbrixM1KeyRoot></AmbrixM1KeyRoot>");
  // The appended entry counts only once the file is read again, which has to happen before
  // DetectCard needs the key.
  ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder / "operator.xml"));
  sim->InsertCard(sim::MakeControlM1Card("1574", keys, sim::FromHex("0A1B2C3D")));
  auto city = ambrix::MakeCity("1574");
  EXPECT_EQ(city->DetectCard(), 840002);
  EXPECT_EQ(city->m_M1Key, "");
}

}  // namespace
