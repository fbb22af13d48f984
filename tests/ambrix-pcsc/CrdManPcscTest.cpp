// The card control as a page drives it: libAmbrix.so loaded by ProgID
// through the page host, the simulated terminal behind a private pcscd, the
// simulated card server on 127.0.0.1. The module reads the operator settings
// beside it, which point at both.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControlCityCards.h"
#include "ControlModuleHost.h"
#include "ControlPcscFixture.h"

namespace {

using cardserver_sim::Fault;
using cardserver_sim::MessageKind;
using com_tests::ControlModuleHost;
using com_tests::IsMapped;
using platform::com::S_FALSE;
using platform::com::S_OK;
using platform::com::Variant;

class CrdManPcsc : public ambrix_test::ControlPcsc {
 protected:
  void SetUp() override {
    ControlPcsc::SetUp();
    if (IsSkipped()) return;
    StartCardServer();
    if (HasFatalFailure()) return;
    control_ = std::make_unique<ControlModuleHost>(folder_.Path());
  }

  void TearDown() override {
    control_.reset();  // unloads the module when it allows it
    ControlPcsc::TearDown();
  }

  // The terminal of `type` in its reader, and the control created.
  void Open(char type = '4') {
    sim_->SetIdentity({type, "131", "0123456789AB"});
    Start();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(control_->Create());
  }

  std::filesystem::path ResultFile() const { return folder_ / "state" / "ComResult"; }

  int Results(MessageKind kind) const {
    int count = 0;
    for (const auto& request : server_->Requests())
      if (request.kind == kind && request.Field("resultFlag") == "0") ++count;
    return count;
  }

  std::unique_ptr<ControlModuleHost> control_;
};

TEST_F(CrdManPcsc, SendCmdSplitsSendsAndJoinsTheAnswers) {
  if (IsSkipped()) return;
  Open('2');
  if (HasFatalFailure()) return;
  EXPECT_EQ(control_->Call("PosInit").Shown(), "0");
  const std::string many = [] {
    std::string text;
    for (int i = 0; i < 16; ++i) text += "COM00A40000023F01";
    return text;
  }();
  struct Row {
    const char* what;
    std::string text;
    std::int32_t result;
    const char* out;
    std::vector<std::string> sent;
  };
  const Row rows[] = {
      {"a display command on a type 2 terminal, lower case", "com" + std::string("bfdc000003001000"), 0, "COM9000",
       {}},
      {"two commands, the second finds no card", "COM00A40000023F01COMBC3600000100", -2, "COM9000COM6A82",
       {"00A40000023F01", "BC3600000100"}},
      {"the first of two fails", "COM00A40000023F02COM00A40000023F01", -2, "COM6D00", {"00A40000023F02"}},
      {"16 commands", many, -4, "", {}},
      {"no leading COM", "00A4", -4, "", {}},
      {"an odd-length command", "COM00A40", -4, "", {}},
      {"an empty command", "COMCOM00A40000023F01", -4, "", {}},
      {"not hex", "COM00A4000002XF01", -4, "", {}},
      {"empty", "", -4, "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Sent();
    const auto outcome = control_->Call("SendCmd", {Variant(row.text)});
    EXPECT_EQ(outcome.hr, row.result == -4 ? S_FALSE : S_OK);
    EXPECT_EQ(outcome.Shown(), std::to_string(row.result));
    EXPECT_EQ(control_->Get("pOutVal").Shown(), row.out);
    EXPECT_EQ(Sent(), row.sent);
  }

  // A type 4 terminal has the display: the command goes out.
  EXPECT_EQ(control_->Call("PosClose").hr, S_OK);
  sim_->SetIdentity({'4', "131", "0123456789AB"});
  EXPECT_EQ(control_->Call("PosInit").Shown(), "0");
  Sent();
  EXPECT_EQ(control_->Call("SendCmd", {Variant("COMBFDC000003001000")}).Shown(), "0");
  EXPECT_EQ(Sent(), std::vector<std::string>{"BFDC000003001000"});
}

TEST_F(CrdManPcsc, FindCardReadDevInfoAndPosInitOnARealTerminal) {
  if (IsSkipped()) return;
  Open('4');
  if (HasFatalFailure()) return;
  EXPECT_EQ(control_->Call("ReadDevInfo").Shown(), "1314");
  const auto opened = control_->Call("PosInit");
  EXPECT_EQ(opened.hr, S_OK);
  EXPECT_EQ(opened.Shown(), "0");

  struct Row {
    const char* what;
    std::shared_ptr<sim::CardModel> card;
    platform::com::HRESULT hr;
    std::int32_t result;
  };
  const auto m1 = [&](std::uint8_t type) {
    return sim::MakeControlM1Card("1123", keys_, sim::FromHex("0A1B2C3D"), type);
  };
  const Row rows[] = {
      {"no card", nullptr, S_FALSE, -3},
      {"M1 08", m1(0x08), S_OK, 2},
      {"M1 18", m1(0x18), S_OK, 2},
      {"M1 88", m1(0x88), S_OK, 2},
      {"M1 09", m1(0x09), S_OK, 2},
      {"M1 00", m1(0x00), S_OK, 2},
      {"M1 04", m1(0x04), S_OK, 2},
      {"type FE", m1(0xFE), S_OK, 5},
      {"type 28", m1(0x28), S_OK, 1},
      {"CPU card", sim::MakeControlCpuCard("1574", keys_, 100), S_OK, 1},
      {"Shenzhen card, type FF", sim::MakeControlShenZhenCard(keys_, 100), S_OK, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.card) sim_->InsertCard(row.card);
    else sim_->RemoveCard();
    Sent();
    const auto found = control_->Call("FindCard");
    EXPECT_EQ(found.hr, row.hr);
    EXPECT_EQ(found.Shown(), std::to_string(row.result));
    const std::vector<std::string> all = {"00A40000023F01", "BCC7000000", "BC3600000100"};
    EXPECT_EQ(Sent(), all);
    EXPECT_EQ(control_->Get("pOutVal").Shown(), "");
  }
}

// A page's whole visit: open, read, load and debit, by script.
TEST_F(CrdManPcsc, PageScriptLoadsAndDebitsEveryKindOfCard) {
  if (IsSkipped()) return;
  Open();
  if (HasFatalFailure()) return;
  control_->Host().Close();  // the script creates its own
  struct Row {
    const char* what;
    const char* city;
    std::uint32_t before;
  };
  const Row rows[] = {{"CPU card", "1574", 2000}, {"M1 card", "1123", 2500}, {"Shenzhen card", "1755", 2000}};
  int order = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string city = row.city;
    std::shared_ptr<sim::CpuPurseCard> cpu;
    std::shared_ptr<sim::MifareClassicCard> m1;
    if (city == "1574") sim_->InsertCard(cpu = sim::MakeControlCpuCard(city, keys_, row.before));
    else if (city == "1755") sim_->InsertCard(cpu = sim::MakeControlShenZhenCard(keys_, row.before));
    else sim_->InsertCard(m1 = sim::MakeControlM1Card(city, keys_, sim::FromHex("0A1B2C3D")));
    const auto balance = [&] { return cpu ? static_cast<long>(cpu->Balance()) : static_cast<long>(m1->Value(8).value_or(-1)); };
    const auto eight = [](long value) {
      char text[16];
      std::snprintf(text, sizeof text, "%08ld", value);
      return std::string(text);
    };
    const auto trade = [&](const char* member, const std::string& amount) {
      return "call " + std::string(member) + " \"" + amount + "\" \"20240301120000\" \"202403010000000000" +
             std::to_string(order++) + "\" \"41110100100000600000\" \"1\" \"" + city +
             "\" \"0123456789abcdef0123456789ABCDEF\"\nexpect \"000000\"\n";
    };
    server_->ClearRequests();
    cardserver_sim::Scenario scenario;
    server_->SetScenario(scenario);
    auto [status, out] = control_->Script("create Ambrix.CrdMan\ncall PosInit\nexpect 0\n"
                                          "call CardInfo \"" + city + "\" \"0\"\nexpect \"000000\"\n"
                                          "get CardBalance\nexpect \"" + eight(row.before) + "\"\n" +
                                          trade("Reload", "00000400") +
                                          "get CardBalance\nexpect \"" + eight(row.before) + "\"\n"
                                          "get AfterBalance\nexpect \"" + eight(row.before + 400) + "\"\n");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(balance(), static_cast<long>(row.before + 400));

    scenario.m1Debits = true;
    server_->SetScenario(scenario);
    std::tie(status, out) = control_->Script("create Ambrix.CrdMan\n" + trade("Debit", "00000150") +
                                             "get AfterBalance\nexpect \"" + eight(row.before + 250) + "\"\n"
                                             "get CardId\n");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(balance(), static_cast<long>(row.before + 250));
    if (city != "1755") {
      EXPECT_EQ(Results(MessageKind::LoadResult), 1);
      EXPECT_EQ(Results(MessageKind::DebitResult), 1);
    }
    for (const auto& request : server_->Requests())
      EXPECT_TRUE(request.Ok()) << request.type << ": " << ::testing::PrintToString(request.problems);
    EXPECT_FALSE(std::filesystem::exists(ResultFile()));
  }
  EXPECT_TRUE(control_->CloseAndUnload());
}

// The card server fails right after the credit: the record stays, the
// resend thread keeps the module loaded and delivers it.
TEST_F(CrdManPcsc, ResultUnsentAfterTheCreditIsDeliveredByTheResendThread) {
  if (IsSkipped()) return;
  Open();
  if (HasFatalFailure()) return;
  const auto card = sim::MakeControlCpuCard("1574", keys_, 2000);
  sim_->InsertCard(card);
  server_->Plan(MessageKind::LoadResult, {cardserver_sim::kOk, Fault::CutAndClose});
  server_->Plan(MessageKind::LoadResult, {cardserver_sim::kOk, Fault::Hold});
  const auto outcome =
      control_->Call("Reload", {Variant("00000400"), Variant("20240301120000"), Variant("20240301000000000017"),
                                Variant("41110100100000600000"), Variant("1"), Variant("1574"),
                                Variant("0123456789abcdef0123456789ABCDEF")});
  EXPECT_EQ(outcome.Shown(), "000000");
  EXPECT_EQ(card->Balance(), 2400u);
  EXPECT_TRUE(std::filesystem::exists(ResultFile()));
  const auto loadResults = [&] {
    int count = 0;
    for (const auto& request : server_->Requests()) count += request.kind == MessageKind::LoadResult;
    return count;
  };
  ASSERT_TRUE(com_tests::Eventually([&] { return loadResults() == 2; }, "the resend thread sends"));
  // Its reply is held: the record is still there, and the thread keeps the
  // module loaded without any object.
  EXPECT_TRUE(std::filesystem::exists(ResultFile()));
  EXPECT_EQ(control_->Host().Close(), S_FALSE);
  EXPECT_TRUE(IsMapped(control_->Module()));

  server_->ReleaseStalls();
  EXPECT_TRUE(com_tests::Eventually([&] { return !std::filesystem::exists(ResultFile()); }, "the record goes"));
  EXPECT_EQ(Results(MessageKind::LoadResult), 2);
  EXPECT_TRUE(control_->CloseAndUnload());
  EXPECT_EQ(loadResults(), 2);
}

// Another page of the same browser: its own object of the module, made by
// and used from a thread of its own.
class OtherPage {
 public:
  explicit OtherPage(const com_tests::ScratchRegistry& registry) : host_(registry.Files()) {}

  // On the page's thread.
  bool Create() { return host_.Create("Ambrix.CrdMan") == S_OK; }
  com_tests::Outcome Call(const std::string& name, std::vector<Variant> args = {},
                          std::uint16_t flags = platform::com::DISPATCH_METHOD) {
    com_tests::Outcome outcome;
    outcome.hr = host_.Call(name, flags, args, outcome.value);
    return outcome;
  }
  com_tests::Outcome Get(const std::string& name) { return Call(name, {}, platform::com::DISPATCH_PROPERTYGET); }
  // Releases the object; the module stays while another needs it.
  platform::com::HRESULT Close() { return host_.Close(); }

 private:
  pagehost::PageHost host_;
};

// Eight digits of cents as a number; -1 for anything else.
long Cents(const std::string& text) {
  if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(text);
}

std::vector<Variant> ReloadArguments(const std::string& city, const std::string& amount, int order) {
  char orderId[32];
  std::snprintf(orderId, sizeof orderId, "2024030100000000%04d", order);
  return {Variant(amount), Variant("20240301120000"), Variant(orderId), Variant("41110100100000600000"), Variant("1"),
          Variant(city), Variant("0123456789abcdef0123456789ABCDEF")};
}

// Two pages, each with its own object on its own thread, read and load the
// one card on the terminal under two cities at once: the calls take turns,
// every answer is one the control gives, and the purse ends where the loads
// that succeeded put it.
TEST_F(CrdManPcsc, TwoPagesOnTwoThreadsTakeTurnsAtTheTerminal) {
  if (IsSkipped()) return;
  Open();
  if (HasFatalFailure()) return;
  constexpr long kBefore = 2500;  // the M1 cards are made with 25 yuan
  constexpr long kAmount = 100;
  constexpr int kRounds = 8;
  const auto card = sim::MakeControlM1Card("1123", keys_, sim::FromHex("0A1B2C3D"));
  sim_->InsertCard(card);

  struct Page {
    const char* city;
    int loads = 0;
    std::vector<std::string> answers = {};  // anything but the prescribed ones
    std::vector<long> balances = {};        // CardBalance after each card information
  };
  // Chongqing reads the card's city text; Xiamen reads no city text: both
  // take the card.
  Page first{"1123"};
  Page second{"1592"};
  const auto hammer = [&](Page& page, const std::function<com_tests::Outcome(const std::string&,
                                                                            std::vector<Variant>)>& call,
                          const std::function<com_tests::Outcome(const std::string&)>& get, int orders) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string info = call("CardInfo", {Variant(page.city), Variant("0")}).Shown();
      if (info == "000000") page.balances.push_back(Cents(get("CardBalance").Shown()));
      else if (info != "830002") page.answers.push_back("CardInfo " + info);
      const std::string load = call("Reload", ReloadArguments(page.city, "00000100", orders + round)).Shown();
      if (load == "000000") ++page.loads;
      else if (load != "830002") page.answers.push_back("Reload " + load);
    }
  };

  OtherPage other(control_->Registry());
  std::thread secondPage([&] {
    if (!other.Create()) {
      second.answers.push_back("not created");
      return;
    }
    hammer(
        second, [&](const std::string& name, std::vector<Variant> args) { return other.Call(name, std::move(args)); },
        [&](const std::string& name) { return other.Get(name); }, 100);
    other.Close();
  });
  hammer(
      first, [&](const std::string& name, std::vector<Variant> args) { return control_->Call(name, std::move(args)); },
      [&](const std::string& name) { return control_->Get(name); }, 200);
  secondPage.join();

  EXPECT_EQ(first.answers, std::vector<std::string>{});
  EXPECT_EQ(second.answers, std::vector<std::string>{});
  EXPECT_GT(first.loads, 0);
  EXPECT_GT(second.loads, 0);
  const int loads = first.loads + second.loads;
  EXPECT_EQ(card->Value(8), kBefore + loads * kAmount);
  // Every balance read is one the purse had, and no page sees it go back.
  for (const Page* page : {&first, &second}) {
    SCOPED_TRACE(page->city);
    long last = kBefore;
    for (const long balance : page->balances) {
      EXPECT_EQ((balance - kBefore) % kAmount, 0) << balance;
      EXPECT_GE(balance, last);
      EXPECT_LE(balance, kBefore + loads * kAmount);
      last = balance;
    }
  }
  EXPECT_EQ(Results(MessageKind::LoadResult), loads);
  for (const auto& request : server_->Requests())
    EXPECT_TRUE(request.Ok()) << request.type << ": " << ::testing::PrintToString(request.problems);
  for (const auto& check : server_->PurseChecks()) EXPECT_TRUE(check.ok) << check.detail;
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));

  control_->Host().Close();
  EXPECT_TRUE(com_tests::Eventually([&] { return other.Close() == S_OK; }, "the second page's module unloadable"));
  EXPECT_TRUE(control_->CloseAndUnload());
}

// While one page's card call waits for the card server, another page's calls
// wait their turn for the terminal's time-out and then get the answers of a
// terminal held by someone else; what the last card call left is read at
// once.
TEST_F(CrdManPcsc, CallsThatDoNotGetTheirTurnAreAnsweredAsForABusyTerminal) {
  if (IsSkipped()) return;
  Open();
  if (HasFatalFailure()) return;
  sim_->InsertCard(sim::MakeControlM1Card("1123", keys_, sim::FromHex("0A1B2C3D")));
  ASSERT_EQ(control_->Call("CardInfo", {Variant("1123"), Variant("0")}).Shown(), "000000");

  // Another page's card information stops at the card server.
  server_->ClearRequests();
  server_->Plan(MessageKind::M1Trade, {cardserver_sim::kOk, Fault::Hold});
  OtherPage holding(control_->Registry());
  std::string held;
  std::atomic<bool> returned{false};
  std::thread holder([&] {
    if (holding.Create()) held = holding.Call("CardInfo", {Variant("1123"), Variant("0")}).Shown();
    holding.Close();
    returned = true;
  });
  ASSERT_TRUE(server_->WaitForRequests(1, std::chrono::seconds(30)));

  struct Row {
    const char* member;
    std::vector<Variant> args;
    std::uint16_t flags;
    platform::com::HRESULT hr;
    const char* shown;
  };
  const Row rows[] = {
      {"PosInit", {}, platform::com::DISPATCH_METHOD, S_FALSE, "-1"},
      {"FindCard", {}, platform::com::DISPATCH_METHOD, S_FALSE, "-1"},
      {"SendCmd", {Variant("COM00A40000023F01")}, platform::com::DISPATCH_METHOD, S_FALSE, "-1"},
      {"ReadDevInfo", {}, platform::com::DISPATCH_METHOD, S_FALSE, ""},
      {"CardInfo", {Variant("1123"), Variant("0")}, platform::com::DISPATCH_METHOD, S_OK, "830002"},
      {"Reload", ReloadArguments("1123", "00000100", 1), platform::com::DISPATCH_METHOD, S_OK, "830002"},
      // The terminal stays open for the call that has it.
      {"PosClose", {}, platform::com::DISPATCH_METHOD, S_OK, ""},
      {"CardBalance", {}, platform::com::DISPATCH_PROPERTYGET, S_OK, "00002500"},
  };
  // Each on a page of its own, all waiting at once.
  std::vector<std::unique_ptr<OtherPage>> pages;
  for (std::size_t i = 0; i < std::size(rows); ++i) pages.push_back(std::make_unique<OtherPage>(control_->Registry()));
  std::vector<com_tests::Outcome> outcomes(std::size(rows));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    threads.emplace_back([&row = rows[i], &page = *pages[i], &outcome = outcomes[i]] {
      if (page.Create()) outcome = page.Call(row.member, row.args, row.flags);
      page.Close();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].member);
    EXPECT_EQ(outcomes[i].hr, rows[i].hr);
    EXPECT_EQ(outcomes[i].Shown(), rows[i].shown);
  }
  // Nothing reached the terminal or the card server meanwhile; the held call
  // goes on when its reply comes.
  EXPECT_EQ(server_->Requests().size(), 1u);
  EXPECT_FALSE(returned);
  server_->ReleaseStalls();
  holder.join();
  EXPECT_EQ(held, "000000");

  control_->Host().Close();
  for (auto& page : pages)
    EXPECT_TRUE(com_tests::Eventually([&] { return page->Close() == S_OK; }, "the other pages' module unloadable"));
  EXPECT_TRUE(com_tests::Eventually([&] { return holding.Close() == S_OK; }, "the holding page's module unloadable"));
  EXPECT_TRUE(control_->CloseAndUnload());
}

}  // namespace
