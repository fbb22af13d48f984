// The Shenzhen card: the front-end's script split and checked, then run
// command by command on a simulated purse card; the values of the load
// taken from the front-end's data.
#include "CityCardsFixture.h"
#include "city/CityShenZhen.h"

namespace {

using city_test::CityCardsFixture;

const std::string kHeader = "HEADER0123456789AB";  // 18 characters
// In a pass-through command the byte after BCB60000 gives the length of the APDU behind it: 07
// here for 00A40000023F01, and 05 in kBalance for 805C000204.
const std::string kSelect = "BCB600000700A40000023F01";
const std::string kBalance = "BCB6000005805C000204";

TEST(ShenZhenSplitScript, AcceptsOnlyWellFormedPassThroughCommands) {
  const struct {
    std::string script;
    bool ok;
    std::vector<std::string> commands;
  } cases[] = {
      {"COM" + kSelect + "COM" + kBalance, true, {kSelect, kBalance}},
      {"", true, {}},
      {kSelect + "COM" + kBalance, false, {}},                 // no leading COM
      {"COM" + kSelect + "0COM" + kBalance, false, {}},        // odd length
      {"COMCOM" + kBalance, false, {}},                         // empty command
      {"COMBCB6000005805C00020G", false, {}},                   // not hex
      {"COMBC3600000100", false, {}},                           // a terminal command, not for the card
      {"COMBCB6000006805C000204", false, {}},                   // Lc does not match the APDU
      {"COMBCB6000000", false, {}},                             // no APDU
  };
  for (const auto& c : cases) {
    // The stale entry shows that an accepted script replaces the old contents; the empty script
    // must leave an empty list.
    std::vector<std::string> commands{"stale"};
    EXPECT_EQ(CityShenZhen::SplitScript(c.script, commands), c.ok) << c.script;
    if (c.ok) {
      EXPECT_EQ(commands, c.commands) << c.script;
    }
  }
}

TEST(ShenZhenSplitScript, BoundsTheNumberOfCommands) {
  std::string script;
  // A script may hold up to 64 commands; the 65th makes the split fail.
  for (int i = 0; i < 64; ++i) script += "COM" + kBalance;
  std::vector<std::string> commands;
  EXPECT_TRUE(CityShenZhen::SplitScript(script, commands));
  EXPECT_FALSE(CityShenZhen::SplitScript(script + "COM" + kBalance, commands));
}

class ShenZhenScriptTest : public CityCardsFixture {
 protected:
  CommCity& FoundCity() {
    CommCity& city = City("深圳");
    city.FindCard();
    // Sent hands over the commands so far and starts afresh, so those of FindCard do not show up
    // in a test's own checks.
    Sent();
    return city;
  }
  std::shared_ptr<sim::CpuPurseCard> card = InsertPurse();
};

TEST_F(ShenZhenScriptTest, RunsEachCommandAndCollectsTheAnswers) {
  CommCity& city = FoundCity();
  city.m_LoadData = kHeader + "COM" + kSelect + "COM" + kBalance;
  city.SZExecuteScript();
  EXPECT_EQ(Sent(), (std::vector<std::string>{kSelect, kBalance}));
  EXPECT_EQ(city.m_CardData.substr(0, 22), "0000" + kHeader);
  // Each answer as the terminal gave it, less its last status.
  EXPECT_NE(city.m_CardData.find("data0A00000003E89000"), std::string::npos) << city.m_CardData;
  // The status 0000 comes before the header, so position 18 here is position 14 of the header. Its
  // last four characters, 89AB, stay as they were when no command fails.
  EXPECT_EQ(city.m_CardData.substr(18, 4), kHeader.substr(14, 4));
}

TEST_F(ShenZhenScriptTest, MalformedScriptSendsNothing) {
  CommCity& city = FoundCity();
  // The first script has a good command ahead of the bad one, and still nothing is sent: the whole
  // script is checked before the first command runs. The second is shorter than the 18-character
  // header.
  for (const std::string& script : {kHeader + "COM" + kBalance + "COMBC3600000100", std::string("SHORT")}) {
    city.m_LoadData = script;
    ExpectError([&] { city.SZExecuteScript(); }, 850001, script);
    EXPECT_TRUE(Sent().empty()) << script;
  }
}

TEST_F(ShenZhenScriptTest, FailedCommandMarksTheDataAndStopsByCardKind) {
  const struct {
    int kind;
    bool stops;
  } cases[] = {{1, true}, {2, false}};
  for (const auto& c : cases) {
    CommCity& city = FoundCity();
    g_nCardKind = c.kind;
    city.m_LoadData = kHeader + "COM" + kSelect + "COMBCB600000500B0990000" + "COM" + kBalance;
    city.SZExecuteScript();
    const auto sent = Sent();
    // Kind 1 stops at the refused second command and puts FFFF over the end of the header; kind 2
    // goes on to the third and does not put the mark there.
    EXPECT_EQ(sent.size(), c.stops ? 2u : 3u) << c.kind;
    EXPECT_EQ(city.m_CardData.substr(18, 4) == "FFFF", c.stops) << c.kind;
  }
}

TEST_F(ShenZhenScriptTest, TakesCardAndLoadValuesFromTheFrontEndData) {
  CommCity& city = City("深圳");
  // The literals join into one string of 57 characters. The card number sits at 0 and the balance
  // at 13; the amount is at 33, the balance again at 41 and the balance after the load at 49,
  // where 1000 + 5000 = 6000.
  city.m_LoadData = "123456789" "XXXX" "00001000" "Y" "123456789" "ZZ" "00005000" "00001000" "00006000";
  city.GetCPUCardInfo();
  EXPECT_EQ(city.m_CardNo, "123456789" + std::string(11, ' '));
  EXPECT_EQ(city.m_Blance, "00001000");
  city.CPULoad();
  EXPECT_EQ(city.m_CardNo, "123456789" + std::string(11, ' '));
  EXPECT_EQ(city.m_Amt, "00005000");
  EXPECT_EQ(city.m_Blance, "00001000");
  EXPECT_EQ(city.m_afterBlance, "00006000");
  city.m_LoadData = "too short";
  ExpectError([&] { city.CPULoad(); }, 850001, "short data");
}

}  // namespace
