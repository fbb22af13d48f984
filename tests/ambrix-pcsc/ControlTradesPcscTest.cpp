// Whole trades of the card control through the real smart-card stack: the
// simulated terminal behind a private pcscd, the simulated card server on
// 127.0.0.1, the control's card manager as the page's methods call it.
#include <memory>
#include <string>
#include <vector>

#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "ControlCityCards.h"
#include "ControlPcscFixture.h"

namespace {

using cardserver_sim::Fault;
using cardserver_sim::MessageKind;

// Only the start of the command, for the simulator to match: 11 hex announces 17 bytes of card
// command, of which just 805200 stand here.
const char* const kCredit = "BCB6000011805200";  // CREDIT FOR LOAD through the terminal
const char* const kBlockWrite = "BCD10484";

// The trades of these tests differ only in city and amount. Amounts are eight digits of cents, so
// 00000400 moves the purse by 400.
ambrix::TradeArguments Arguments(const std::string& city, const std::string& amount) {
  return {amount, "20240301120000", "20240301000000000017", "41110100100000600000", "1", city,
          "0123456789abcdef0123456789ABCDEF"};
}

class ControlTradesPcsc : public ambrix_test::ControlPcsc {
 protected:
  void SetUp() override {
    ControlPcsc::SetUp();
    if (IsSkipped()) return;
    StartCardServer();
    if (HasFatalFailure()) return;
    // StartCardServer() has just added its port to operator.xml, after the base SetUp() loaded the
    // settings; without this second load the control would not know the port.
    ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder_ / "operator.xml"));
    Start();
  }

  void TearDown() override {
    manager_.reset();
    ControlPcsc::TearDown();
  }

  // Made on first use, hence after SetUp() has loaded the final settings, and then kept, so a test
  // can read Current() after its trade.
  ambrix::CityManager& Manager() {
    if (!manager_) manager_ = std::make_unique<ambrix::CityManager>();
    return *manager_;
  }

  int Trade(const std::string& city, bool load, const std::string& amount) {
    return load ? Manager().Reload(Arguments(city, amount)) : Manager().Debit(Arguments(city, amount));
  }

  // The result record the card server got last, and its verdict on it.
  cardserver_sim::CardServerRequest Result() const {
    const auto requests = server_->Requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (it->kind == MessageKind::LoadResult || it->kind == MessageKind::DebitResult) return *it;
    // ADD_FAILURE because FAIL() returns without a value and cannot be used in a function that
    // returns one; the empty request lets the caller go on.
    ADD_FAILURE() << "no result record reached the card server";
    return {};
  }
  cardserver_sim::PurseCheck Verdict() const {
    const auto checks = server_->PurseChecks();
    return checks.empty() ? cardserver_sim::PurseCheck{} : checks.back();
  }

  void ExpectRequestsOk() const {
    for (const auto& request : server_->Requests())
      EXPECT_TRUE(request.Ok()) << request.type << ": " << ::testing::PrintToString(request.problems);
  }

  std::unique_ptr<ambrix::CityManager> manager_;
};

TEST_F(ControlTradesPcsc, LoadsAndDebitsWriteThePurse) {
  if (IsSkipped() || HasFatalFailure()) return;
  struct Row {
    const char* what;
    const char* city;
    bool load;
  };
  const Row rows[] = {
      {"CPU load", "1574", true},         {"CPU debit", "1574", false},
      {"M1 load", "1123", true},          {"M1 debit", "1123", false},
      {"Shenzhen load", "1755", true},    {"Shenzhen debit", "1755", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string city = row.city;
    cardserver_sim::Scenario scenario;
    scenario.m1Debits = !row.load;
    server_->SetScenario(scenario);
    server_->ClearRequests();
    // Counted after the clearing, so the size check further down proves that this row added a
    // verdict and does not take the previous row's for its own.
    const std::size_t checks = server_->PurseChecks().size();
    std::shared_ptr<sim::CpuPurseCard> cpu;
    std::shared_ptr<sim::MifareClassicCard> m1;
    if (city == "1574") sim_->InsertCard(cpu = sim::MakeControlCpuCard(city, keys_, 2000));
    else if (city == "1755") sim_->InsertCard(cpu = sim::MakeControlShenZhenCard(keys_, 2000));
    else sim_->InsertCard(m1 = sim::MakeControlM1Card(city, keys_, sim::FromHex("0A1B2C3D")));
    const long before = cpu ? 2000 : 2500;  // the M1 cards are made with 25 yuan

    EXPECT_EQ(Trade(city, row.load, "00000400"), 0);
    // A CPU card goes from 2000 to 2400 or 1600, an M1 card from 2500 to 2900 or 2100; the control
    // reports the result padded to eight digits, such as 00002400.
    const long after = row.load ? before + 400 : before - 400;
    if (cpu) EXPECT_EQ(cpu->Balance(), static_cast<std::uint32_t>(after));
    else EXPECT_EQ(m1->Value(8), after);
    char text[32];
    std::snprintf(text, sizeof text, "%08ld", after);
    EXPECT_EQ(Manager().Current().m_afterBlance, text);
    ExpectRequestsOk();
    const auto verdicts = server_->PurseChecks();
    ASSERT_GT(verdicts.size(), checks);
    EXPECT_TRUE(verdicts.back().ok) << verdicts.back().detail;
    // An ok verdict is not enough: the tests below expect one for records that say not written,
    // too. rfind from position 0 finds the prefix only at the very start.
    EXPECT_EQ(verdicts.back().detail.rfind("written:", 0), 0u) << verdicts.back().detail;
    if (city != "1755") {
      EXPECT_EQ(Result().Field("resultFlag"), "0");
      EXPECT_EQ(Result().Field("m_afterBlance"), text);
    }
  }
}

TEST_F(ControlTradesPcsc, CardThatChangesAroundTheCreditDecidesTheRecord) {
  if (IsSkipped() || HasFatalFailure()) return;
  struct Row {
    const char* what;
    sim::TerminalSim::FieldChange change;
    int result;
    const char* flag;
    std::uint32_t balance;  // of the card that was written to
    const char* after;      // in the record
  };
  // 9999 can be neither the 2000 before the load nor the 2500 after it, so its appearance in the
  // record shows which card was read.
  const auto other = sim::MakeControlCpuCard("1574", keys_, 9999);
  const Row rows[] = {
      {"another card's balance is read back", {true, false, 0, other}, 840005, "1", 2500, "00009999"},
      {"the card leaves after the credit: balance unread", {true, false, -1, nullptr}, 0, "0", 2500, "00002500"},
      {"the card leaves before the credit", {false, true, -1, nullptr}, 840005, "1", 2000, "10000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server_->ClearRequests();
    const auto card = sim::MakeControlCpuCard("1574", keys_, 2000);
    sim_->InsertCard(card);
    sim_->LeaveFieldOn(kCredit, row.change);
    // In the first row the credit lands, 2000 + 500 = 2500, but the read-back gives 9999, so the
    // record says not written. In the second nothing can be read back, and the 2500 is reckoned
    // from the balance before. In the third the credit does not reach the card, which keeps its
    // 2000.
    EXPECT_EQ(Trade("1574", true, "00000500"), row.result);
    EXPECT_EQ(card->Balance(), row.balance);
    EXPECT_EQ(Result().Field("resultFlag"), row.flag);
    EXPECT_EQ(Result().Field("m_afterBlance"), row.after);
    if (std::string(row.flag) == "1") {
      EXPECT_EQ(Result().Field("m_strTac"), "00000000");
    }
    EXPECT_TRUE(Verdict().ok) << Verdict().detail;
  }
}

TEST_F(ControlTradesPcsc, XiamenRetryGrowsTheSerialAndStopsAtSixteenPasses) {
  if (IsSkipped() || HasFatalFailure()) return;
  for (const int retries : {3, 16}) {
    SCOPED_TRACE(std::to_string(retries) + " retry answers");
    server_->ClearRequests();
    // With 3 retry answers the fourth pass goes through and the purse rises to 2100; 16 use up all
    // the passes, so the trade ends with 11011 and the purse stays at 2000.
    server_->Plan(MessageKind::CpuTrade, {cardserver_sim::kXiaMenRetry, Fault::None}, retries);
    const auto card = sim::MakeControlCpuCard("1592", keys_, 2000);
    sim_->InsertCard(card);
    EXPECT_EQ(Trade("1592", true, "00000100"), retries < 16 ? 0 : 11011);
    EXPECT_EQ(card->Balance(), retries < 16 ? 2100u : 2000u);
    std::vector<std::size_t> serials;
    for (const auto& request : server_->Requests())
      if (request.Has("m_CardSerial")) serials.push_back(request.Field("m_CardSerial").size());
    // Without this an empty list would pass the loop below unchecked. Each pass must send a serial
    // eight characters longer than the one before.
    ASSERT_FALSE(serials.empty());
    for (std::size_t i = 1; i < serials.size(); ++i) EXPECT_EQ(serials[i], serials[i - 1] + 8);
    ExpectRequestsOk();
  }
}

TEST_F(ControlTradesPcsc, M1ScriptsThatFailLeaveTheCardUnwritten) {
  if (IsSkipped() || HasFatalFailure()) return;
  // The card information's read script fails in its second pass: what it got
  // goes to the card server, which refuses it.
  auto card = sim::MakeControlM1Card("1123", keys_, sim::FromHex("0A1B2C3D"));
  card->FailNext("BCD0048B", {0x69, 0x82});
  sim_->InsertCard(card);
  EXPECT_EQ(Manager().CardInfo("1123"), 3);
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Field("passMark"), "2");
  EXPECT_FALSE(requests[1].Ok()) << "the answer stops where the script failed";

  // The write-back's script fails: no success, the record says not written.
  server_->ClearRequests();
  card = sim::MakeControlM1Card("1123", keys_, sim::FromHex("0A1B2C3D"));
  card->FailNext(kBlockWrite, {0x69, 0x85});
  sim_->InsertCard(card);
  EXPECT_EQ(Trade("1123", true, "00000400"), 840005);
  EXPECT_EQ(card->Value(8), 2500);
  EXPECT_EQ(Result().Field("resultFlag"), "1");
  EXPECT_TRUE(Verdict().ok) << Verdict().detail;
}

TEST_F(ControlTradesPcsc, ShenzhenInformationDoneInTheFirstReplyRunsNoScript) {
  if (IsSkipped() || HasFatalFailure()) return;
  cardserver_sim::Scenario scenario;
  // Differs from the 2000 on the card, so the 00001234 read below can only have come from the card
  // server.
  scenario.knownBalance = 1234;
  server_->SetScenario(scenario);
  sim_->InsertCard(sim::MakeControlShenZhenCard(keys_, 2000));
  Sent();
  EXPECT_EQ(Manager().CardInfo("1755"), 0);
  EXPECT_EQ(Manager().Current().m_CardNo, "328765432");
  EXPECT_EQ(Manager().Current().m_Blance, "00001234");
  EXPECT_EQ(server_->Requests().size(), 1u);
  // BCB6 starts the commands passed on to the card; others, such as those of card detection, are
  // allowed.
  for (const std::string& command : Sent()) EXPECT_FALSE(command.starts_with("BCB6")) << command;
}

}  // namespace
