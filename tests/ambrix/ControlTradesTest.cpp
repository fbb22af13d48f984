// Whole trades through the card manager on the in-process simulated terminal
// (whose device stack can lose a reply) and the simulated card server: the
// cities' CPU loads and debits, the uncertain credit, the server loops and
// their bound, the page's arguments and the refusals before the card.
#include <string>
#include <vector>

#include "Ambrix/ControlGlobals.h"
#include "ControlCityCards.h"
#include "ControlTradeFixture.h"
#include "CityPurseCards.h"

namespace {

using ambrix_test::PageArguments;
using cardserver_sim::Fault;
using cardserver_sim::MessageKind;

// Runs loads, debits and card queries through the card manager and compares what each party saw:
// the returned code, the card's balance, the card server's requests and the terminal's commands. A
// test inserts a card, makes a terminal, sets up faults or a scenario, and then calls Reload,
// Debit or CardInfo. The card server and the manager live for a whole test, so tables that inspect
// requests clear them in each row. Plans and scenarios must be in place before the call they are
// meant to affect.
constexpr int32_t kCommDataLost = static_cast<int32_t>(0x8010002Fu);

class ControlTradesTest : public ambrix_test::ControlTradeFixture {
 protected:
  // The result record the card server got last (load or debit).
  cardserver_sim::CardServerRequest Result() const {
    // Kept in a local so that both reverse iterators belong to the same list. The search runs from
    // the end because the newest record is the one wanted.
    const auto requests = server->Requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (it->kind == MessageKind::LoadResult || it->kind == MessageKind::DebitResult) return *it;
    // This marks the test as failed but does not stop it; the caller goes on with an empty record.
    ADD_FAILURE() << "no result record reached the card server";
    return {};
  }

  // The card server's verdict on the result record.
  cardserver_sim::PurseCheck ResultCheck() const {
    // An empty list yields a default verdict, since back() on an empty vector is undefined.
    const auto checks = server->PurseChecks();
    if (checks.empty()) return {};
    return checks.back();
  }
};

TEST_F(ControlTradesTest, CpuTradesOfTheCitiesWriteTheCard) {
  struct Row {
    const char* city;
    bool load;
    const char* debitListKind;
    long amount;
  };
  // City 1574 runs a load and both debit list kinds; the other cities add one trade each. Every
  // row starts from a new card holding 2000.
  const Row rows[] = {
      {"1574", true, "01", 500},  {"1574", false, "01", 300}, {"1574", false, "02", 300},
      {"1592", true, "01", 1500}, {"1575", true, "01", 200},  {"1532", false, "01", 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.city) + (row.load ? " load" : " debit ") + (row.load ? "" : row.debitListKind));
    cardserver_sim::Scenario scenario;
    scenario.debitListKind = row.debitListKind;
    server->SetScenario(scenario);
    server->ClearRequests();
    // Counted after the requests are cleared, so the later difference belongs to this row's trade
    // alone.
    const std::size_t checksBefore = server->PurseChecks().size();
    const auto card = sim::MakeControlCpuCard(row.city, keys, 2000);
    sim->InsertCard(card);
    MakeTerminal();
    char amount[32];
    // The amount must have eight digits, as shorter ones are refused with 860002. 500 becomes
    // "00000500".
    std::snprintf(amount, sizeof amount, "%08ld", row.amount);
    const auto arguments = PageArguments(row.city, amount);
    EXPECT_EQ(row.load ? Manager().Reload(arguments) : Manager().Debit(arguments), 0);

    // A load of 500 gives 2500 and a debit of 300 gives 1700. The same figure is expected on the
    // card, in the result record and in the manager's current values.
    const long after = row.load ? 2000 + row.amount : 2000 - row.amount;
    EXPECT_EQ(card->Balance(), static_cast<std::uint32_t>(after));
    const MessageKind request = row.load ? MessageKind::LoadRequest : MessageKind::DebitRequest;
    const MessageKind credit = row.load ? MessageKind::LoadCredit : MessageKind::DebitCredit;
    const MessageKind result = row.load ? MessageKind::LoadResult : MessageKind::DebitResult;
    // Loads and debits open with the same CpuTrade message and differ in the three that follow.
    // Comparing the full list also rules out repeated messages.
    EXPECT_EQ(Kinds(), (std::vector<MessageKind>{MessageKind::CpuTrade, request, credit, result}));
    ExpectRequestsOk();
    EXPECT_EQ(Result().Field("resultFlag"), "0");
    char expected[32];
    std::snprintf(expected, sizeof expected, "%08ld", after);
    EXPECT_EQ(Result().Field("m_afterBlance"), expected);
    const auto checks = server->PurseChecks();
    // A completed trade adds two purse checks, and the last one is the verdict on the result
    // record. The size is asserted first because back() needs an entry.
    ASSERT_EQ(checks.size(), checksBefore + 2);
    EXPECT_TRUE(checks.back().ok) << checks.back().detail;
    // rfind with position 0 can match at the very start only, so this is a prefix test.
    EXPECT_EQ(checks.back().detail.rfind("written:", 0), 0u) << checks.back().detail;
    EXPECT_EQ(Manager().Current().m_afterBlance, expected);
    EXPECT_FALSE(std::filesystem::exists(ResultFile())) << "delivered right after the trade";
    if (!row.load && std::string(row.debitListKind) == "02") {
      EXPECT_EQ(Last(credit).Field("m_InitData").size(), 18u);
    }
  }
}

TEST_F(ControlTradesTest, CreditLostOnItsWayBackIsJudgedByTheBalanceReadAgain) {
  struct Row {
    const char* what;
    bool reachesCard;     // the card did the credit before its reply was lost
    bool readableAfter;   // the terminal opens again for the balance read
    int result;
    const char* flag;
    long balance;
  };
  // With the reply lost, the balance read again decides. 2500 equals 2000 plus 500, so the load
  // counts as done; 2000 means it was not. In the last row the card does hold 2500, but nobody can
  // read it, so the trade is reported as failed with flag 1.
  const Row rows[] = {
      {"the card took it", true, true, 0, "0", 2500},
      {"the card never saw it", false, true, 840005, "1", 2000},
      {"the balance cannot be read again", true, false, 840005, "1", 2500},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server->ClearRequests();
    const auto card = sim::MakeControlCpuCard("1574", keys, 2000);
    sim->InsertCard(card);
    ambrix::PosTerminal& pos = MakeTerminal();
    ASSERT_EQ(pos.GetPosStatus(), 0);  // open before the trade: a failed connect hits only the reopening
    // The fault is tied to the credit command and not to the next transmit, so the earlier steps
    // of the trade run undisturbed.
    backend->FailTransmitOf("BCB6000011805200", kCommDataLost, row.reachesCard);
    if (!row.readableAfter) backend->FailConnects(kCommDataLost, 1);

    EXPECT_EQ(Manager().Reload(PageArguments("1574", "00000500")), row.result);
    EXPECT_EQ(card->Balance(), static_cast<std::uint32_t>(row.balance));
    EXPECT_EQ(Result().Field("resultFlag"), row.flag);
    // The TAC would have come in the lost reply, so the record carries zeros in all three rows,
    // even where the credit is judged a success.
    EXPECT_EQ(Result().Field("m_strTac"), "00000000");
    if (row.result == 0) {
      EXPECT_EQ(Result().Field("m_afterBlance"), "00002500");
      // Written, but without the card's TAC: the server's check says so.
      EXPECT_FALSE(ResultCheck().ok) << ResultCheck().detail;
    } else {
      EXPECT_TRUE(ResultCheck().ok) << ResultCheck().detail;
    }
  }
}

TEST_F(ControlTradesTest, CreditWithoutACommandIsNoSuccess) {
  const auto card = sim::MakeControlCpuCard("1574", keys, 2000);
  sim->InsertCard(card);
  MakeTerminal();
  // The card server answers with its success code but gives no command for the card. A good code
  // alone must not count as a load: the balance stays at 2000, and a result record with flag 1 is
  // still sent.
  server->Plan(MessageKind::LoadCredit, {cardserver_sim::kOk, Fault::EmptyCardData});
  EXPECT_EQ(Manager().Reload(PageArguments("1574", "00000500")), 840005);
  EXPECT_EQ(card->Balance(), 2000u);
  EXPECT_EQ(Result().Field("resultFlag"), "1");
  EXPECT_TRUE(ResultCheck().ok) << ResultCheck().detail;
}

TEST_F(ControlTradesTest, XiamenRetryReadsTheCardAgainAndEndsAfterSixteenPasses) {
  // With 2 retries the third pass goes through and 2000 plus 700 gives 2700. With 16, every
  // permitted pass is answered by the retry code, so the trade ends with the server's 11011 and an
  // untouched card. With 40 the bound stops it just the same, and 24 plans stay unused.
  struct Row {
    int retries;
    int result;
    long balance;
  };
  // The last row leaves unused plans behind.
  for (const Row row : {Row{2, 0, 2700}, Row{16, 11011, 2000}, Row{40, 11011, 2000}}) {
    SCOPED_TRACE(std::to_string(row.retries) + " retries asked for");
    server->ClearRequests();
    server->Plan(MessageKind::CpuTrade, {cardserver_sim::kXiaMenRetry, Fault::None}, row.retries);
    const auto card = sim::MakeControlCpuCard("1592", keys, 2000);
    sim->InsertCard(card);
    MakeTerminal();
    EXPECT_EQ(Manager().Reload(PageArguments("1592", "00000700")), row.result);
    EXPECT_EQ(card->Balance(), static_cast<std::uint32_t>(row.balance));
    std::size_t trades = 0;
    // Starting from zero makes the first pass prove that its serial is not empty; each later pass
    // must then be longer than the one before.
    std::size_t serial = 0;
    for (const auto& request : server->Requests()) {
      // The row that succeeds also sends its load request, credit and result, which are no passes.
      if (request.kind != MessageKind::CpuTrade) continue;
      ++trades;
      // Each pass carries the serial grown by one more challenge.
      EXPECT_GT(request.Field("m_CardSerial").size(), serial);
      serial = request.Field("m_CardSerial").size();
    }
    // The passes are the retries plus the one that succeeds, capped at 16: 2 gives 3, while 16 and
    // 40 both give 16.
    EXPECT_EQ(trades, static_cast<std::size_t>(std::min(row.retries + 1, 16)));
    ExpectRequestsOk();
  }
}

TEST_F(ControlTradesTest, RetryCodeOutsideXiamenIsTheServersAnswer) {
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 2000));
  MakeTerminal();
  // The same code that makes city 1592 read the card again is final for 1574. It comes back to the
  // caller as 11011 and no second request follows.
  server->Plan(MessageKind::CpuTrade, {cardserver_sim::kXiaMenRetry, Fault::None});
  EXPECT_EQ(Manager().CardInfo("1574"), 11011);
  EXPECT_EQ(Kinds(), std::vector<MessageKind>{MessageKind::CpuTrade});
}

TEST_F(ControlTradesTest, CardInformationLeavesTheDefaultMerchantAndSendsZerosForTheOrder) {
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 4321));
  MakeTerminal();
  ASSERT_EQ(Manager().CardInfo("1574"), 0);
  const auto request = Last(MessageKind::CpuTrade);
  EXPECT_TRUE(request.Ok()) << ::testing::PrintToString(request.problems);
  EXPECT_EQ(request.Field("g_strMeroid"), "41110100100000600000");
  EXPECT_EQ(request.Field("m_OrderID"), std::string(20, '0'));
  EXPECT_EQ(ambrix::g_strMeroid.Get(), "41110100100000600000");
  EXPECT_EQ(Manager().Current().m_Blance, "00004321");
  EXPECT_EQ(Manager().Current().m_OrderID1.size(), 20u);

  // A trade's merchant id is the merchant field from then on.
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 4321));
  auto arguments = PageArguments("1574", "00000100");
  // Differs from the default in its last five digits, so the check below can tell the page's value
  // from the default that the card query left in place.
  arguments.merchantId = "41110100100000699999";
  EXPECT_EQ(Manager().Reload(arguments), 0);
  EXPECT_EQ(ambrix::g_strMeroid.Get(), "41110100100000699999");
}

// The card server's first reply brings no card data: the control goes on
// without the server's sequence, and the card server, which expects just
// that, reads the card in the passes that follow.
TEST_F(ControlTradesTest, M1CardInformationWhoseFirstReplyHasNoCardDataGoesOnWithZeros) {
  sim->InsertCard(sim::MakeControlM1Card("1123", keys, sim::FromHex("0A1B2C3D")));
  MakeTerminal();
  // The plan covers the first request alone; the later ones get the card server's normal answers.
  server->Plan(MessageKind::M1Trade, {cardserver_sim::kOk, Fault::EmptyCardData});
  ASSERT_EQ(Manager().CardInfo("1123"), 0);
  EXPECT_EQ(Manager().Current().m_Blance, "00002500");
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The first request carries mark 0 and both passes after it carry 2. The sequence stays at nine
  // zeros in all three, because the first reply brought none to take over.
  const char* marks[] = {"0", "2", "2"};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(requests[i].Ok()) << ::testing::PrintToString(requests[i].problems);
    EXPECT_EQ(requests[i].Field("m_SvrSeq"), "000000000");
    EXPECT_EQ(requests[i].Field("passMark"), marks[i]);
  }
  EXPECT_EQ(requests[1].Field("cardData"), "");  // nothing came to run
}

TEST_F(ControlTradesTest, ServerPassesEndAfterSixteen) {
  cardserver_sim::Scenario scenario;
  // The card server keeps asking for another pass, so the loop can end only by the manager's own
  // bound. That gives the control's code 850002, unlike the retry loop of city 1592, which returns
  // the server's code.
  scenario.endlessPasses = true;
  server->SetScenario(scenario);
  struct Row {
    const char* city;
    std::shared_ptr<sim::CardModel> card;
    MessageKind kind;
  };
  const Row rows[] = {
      {"1123", sim::MakeControlM1Card("1123", keys, sim::FromHex("0A1B2C3D")), MessageKind::M1Trade},
      {"1755", sim::MakeShenZhenPurse(keys, 1000), MessageKind::SzCardInfo},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.city);
    server->ClearRequests();
    sim->InsertCard(row.card);
    MakeTerminal();
    EXPECT_EQ(Manager().CardInfo(row.city), 850002);
    // Sixteen copies of one kind: the bound is exact, and no message of another kind follows once
    // it is reached.
    EXPECT_EQ(Kinds(), std::vector<MessageKind>(16, row.kind));
    ExpectRequestsOk();
  }
}

TEST_F(ControlTradesTest, ShenzhenScriptThatFailsReportsWhatItGot) {
  const auto card = sim::MakeShenZhenPurse(keys, 1000);
  // Tied to this command, so the script's first APDU still succeeds and leaves an answer to
  // report.
  card->FailNext("00A40000023F01", 0x6A82);  // the script's second APDU
  sim->InsertCard(card);
  MakeTerminal();
  EXPECT_EQ(Manager().CardInfo("1755"), 7);  // the card server refuses a script marked "FFFF"
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string data = requests[1].Field("cardData");
  // substr throws when its start lies beyond the end, so the length is asserted first. The mark
  // fills positions 18 to 21 and the collected answers begin at 22.
  ASSERT_GE(data.size(), 22u);
  EXPECT_EQ(data.substr(18, 4), "FFFF");
  EXPECT_EQ(data.substr(22), "0004" "9000") << "the first APDU's answer, without the one that failed";
}

TEST_F(ControlTradesTest, ArgumentsAreCheckedInTheirOrderBeforeAnything) {
  struct Row {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(ambrix::TradeArguments&);
    int result;
  };
  // The second row breaks two arguments at once, and the city code's 860001 wins over the amount's
  // 860002, which shows the order of the checks. The other rows spoil a single value each, by its
  // length or by a letter.
  const Row rows[] = {
      {"city code with a letter", [](ambrix::TradeArguments& a) { a.cityCode = "175A"; }, 860001},
      {"city code first", [](ambrix::TradeArguments& a) { a.cityCode = "17555"; a.amount = "1"; }, 860001},
      {"amount of 7 digits", [](ambrix::TradeArguments& a) { a.amount = "0000100"; }, 860002},
      {"date-time of 13 digits", [](ambrix::TradeArguments& a) { a.dateTime = "2024030112000"; }, 860003},
      {"order id with a letter", [](ambrix::TradeArguments& a) { a.orderId = "2024030100000000001X"; }, 860004},
      {"merchant id of 19 digits", [](ambrix::TradeArguments& a) { a.merchantId = "4111010010000060000"; }, 860005},
      {"signature of 31 characters", [](ambrix::TradeArguments& a) { a.signature.pop_back(); }, 860006},
  };
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 2000));
  MakeTerminal();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Built anew for each row, so that one row's bad value does not carry over and hide the next.
    auto arguments = PageArguments("1574", "00000100");
    row.change(arguments);
    EXPECT_EQ(Manager().Reload(arguments), row.result);
    EXPECT_EQ(Manager().Debit(arguments), row.result);
  }
  // A card is inserted and the terminal is ready, so the silence comes from the refusals
  // themselves. Checked once after the loop, it covers both calls of all rows.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(ControlTradesTest, PageCallsSignalTheOutcomeAndCloseTheTerminal) {
  struct Row {
    const char* what;
    bool card;
    const char* planned;  // the transaction request's code
    bool load;            // else card information
    const char* city;
    int result;
    bool signalled;  // a signal went out (the terminal was open)
    const char* signal;
  };
  const char* ok = cardserver_sim::kOk;
  // The signal is BFBB000000 after success and BFBB030000 after a failure with the terminal open.
  // The code 175A is refused before the terminal is opened, so that row expects no command at all.
  const Row rows[] = {
      {"card information", true, ok, false, "1574", 0, true, "BFBB000000"},
      {"card information without a card", false, ok, false, "1574", 840001, true, "BFBB030000"},
      {"card information of a city without a class", true, ok, false, "1111", 840002, true, "BFBB030000"},
      {"card information of a code that is no number", true, ok, false, "175A", 860001, false, ""},
      {"load", true, ok, true, "1574", 0, true, "BFBB000000"},
      {"load refused by the card server", true, "000006", true, "1574", 6, true, "BFBB030000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Takes away the previous row's card; otherwise the row without a card would find it.
    sim->RemoveCard();
    if (row.card) sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 2000));
    ambrix::PosTerminal& pos = MakeTerminal();
    // The refusal is planned for the first request of the trade, and its code "000006" reaches the
    // caller as the number 6.
    if (std::string(row.planned) != ok) server->Plan(MessageKind::CpuTrade, {row.planned, Fault::None});
    const int result = row.load ? Manager().Reload(PageArguments(row.city, "00000100")) : Manager().CardInfo(row.city);
    EXPECT_EQ(result, row.result);
    const std::vector<std::string> sent = Sent();
    if (row.signalled) {
      // The size is unsigned, so subtracting 2 from a shorter list would wrap around and index far
      // outside it. BCC7000000 is sent last, which puts the signal one place before it.
      ASSERT_GE(sent.size(), 2u);
      EXPECT_EQ(sent[sent.size() - 2], row.signal);
      EXPECT_EQ(sent.back(), "BCC7000000");
    } else {
      EXPECT_TRUE(sent.empty());
    }
    EXPECT_FALSE(pos.PosInitSuccess()) << "closed after every card call";
    server->ClearRequests();
  }
}

}  // namespace
