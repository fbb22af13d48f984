// The simulated application server started again on its state file goes on
// with the run, as the demo's server does on the same folder: the demo's
// arrangement is made again at each start, and what the run did is taken
// back over it, each order, trade and point once. A missing or damaged file
// starts afresh from what is given.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AccountServerFixture.h"
#include "protocol/AppServerTransport.h"
#include "protocol/ProtocolSettings.h"
#include "sim/appserver/SimAccountFile.h"
#include "sim/appserver/SimDemoRun.h"
#include "sim/appserver/SimRunState.h"
#include "sim/appserver/SimRunStateFile.h"
#include "sim/journal/SimLoadJournal.h"
#include "support/PeerProgram.h"

namespace {

using account_test::Outcome;
using sim::AppServerSim;
using Ids = std::vector<std::string>;

constexpr const char* kToday = "20260317";
constexpr const char* kYesterday = "20260316";
constexpr const char* kDemoTerminal = "000000000001";
constexpr const char* kDemoOrder = "BU000000000000000001";
constexpr const char* kRunOrder = "20260317000000000001";

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A server on the demo's arrangement that keeps its run in a state file and
// follows a journal; Restart stops it and starts another on the same files.
class SimRunRestartTest : public account_test::AccountServerTest {
 protected:
  SimRunRestartTest() { Restart(); }

  std::filesystem::path StateFile() const { return folder_ / ("appserver-" + name_ + ".state"); }
  std::filesystem::path JournalFile() const { return folder_ / ("loads-" + name_ + ".journal"); }

  // A fresh server on the files of `name`.
  void Begin(const std::string& name) {
    name_ = name;
    demoPassword_ = "demo-pass-1";
    Restart();
  }

  void Restart() {
    service_.reset();
    server_.reset();
    server_ = std::make_unique<AppServerSim>(settings_);
    service_ = std::make_unique<sim::AccountServiceSim>(*server_);
    g_strAppPort = std::to_string(server_->Port()) + "/";
    service_->AddAccount(account_test::ShopAccount());
    sim::ArrangeSimDemo(
        *service_, sim::LoadSimAccounts(std::string(TARVO_SOURCE_DIR) + "/sim/appserver/demo-accounts.xml"), kToday);
    service_->FollowJournal(JournalFile());
    takenBack_ = service_->KeepState(StateFile(), note_);
    LogInDemo();
  }

  static std::string LogIn(const std::string& name, const std::string& password, tagLoginResponse& reply) {
    return Outcome([&] { HttpInterface().Login(name, password, reply); });
  }
  void LogInDemo() const {
    tagLoginResponse reply;
    EXPECT_EQ(LogIn("demo@tarvo.example", demoPassword_, reply), "returned");
  }

  void Note(const sim::SimJournalEntry& entry) { ASSERT_TRUE(sim::SimLoadJournal(JournalFile()).Append(entry)); }
  // The front-end's order of 30.00 on the demo terminal, paid on the bank
  // page, seen by the server (its list read the journal).
  void PaidRunOrder() {
    Note({kRunOrder, "", "400000", "1123", "3104000012345678", kDemoTerminal, "3000", "", "20260317093000",
          sim::SimJournalEntry::Kind::Order});
    server_->SetOrderState(kRunOrder, AppServerSim::kPaidState);
    ASSERT_EQ(Unfinished(), (Ids{kDemoOrder, kRunOrder}));
  }
  // A load of 20260317000000000002 that reached the card, completing `order`.
  void Completion(const std::string& order, const std::string& cents) {
    Note({"20260317000000000002", order, "400000", "1123", "3104000012345678", kDemoTerminal, cents, "9000",
          "20260317120000"});
  }

  // A new account (13900139000, new-pass-1) registered on the demo terminal.
  static void RegisterOnDemoTerminal() {
    std::string pwdseq, dypwd;
    HttpInterface().GetSMSpwd("13900139000", pwdseq, dypwd);
    EXPECT_EQ(Outcome([] {
                HttpInterface().Register({"new_1@tarvo.example", "新用户便利店", "new-pass-1", kDemoTerminal, "重庆",
                                          "13900139000", "", ""});
              }),
              "returned");
  }

  Ids Unfinished() {
    std::map<int, tagBuCZResponse> list;
    HttpInterface().QueryBuCZ("", "", list);
    Ids ids;
    for (const auto& [key, record] : list) ids.push_back(record.orderid);
    return ids;
  }
  Ids Trades(const std::string& start, const std::string& end) {
    std::map<int, tagCardTradeList> list;
    HttpInterface().QueryCardList("CZOS", start, end, list);
    Ids ids;
    for (const auto& [key, record] : list) ids.push_back(record.orderid);
    return ids;
  }
  // The points total and the ids of the points records of today.
  std::pair<std::string, Ids> Points() {
    std::string total;
    std::map<int, tagPointValue> list;
    HttpInterface().QueryPointValueList(total, list);
    Ids today;
    for (const auto& [key, record] : list) {
      if (record.applytime.substr(0, 8) == kToday && record.orderid.substr(0, 2) != "JP")
        today.push_back(record.orderid);
    }
    return {total, today};
  }

  std::string name_ = "first";
  std::string demoPassword_ = "demo-pass-1";  // the demo account's, as the run left it
  std::string note_;
  bool takenBack_ = false;
};

TEST_F(SimRunRestartTest, RunGoesOnAfterARestartOnceAndOnlyOnce) {
  struct Case {
    const char* what;
    std::function<void()> run;    // before the restart
    std::function<void()> check;  // after it (and after a second one)
  };
  const Case cases[] = {
      {"a paid order not loaded is listed again, once", [this] { PaidRunOrder(); },
       [this] {
         EXPECT_EQ(Unfinished(), (Ids{kDemoOrder, kRunOrder}));
         EXPECT_EQ(service_->UnfinishedOrderIds(), (Ids{kDemoOrder, kRunOrder}));
         EXPECT_EQ(Trades(kToday, kToday), Ids{});
       }},
      {"a paid order completed is not listed, its trade and points once",
       [this] {
         PaidRunOrder();
         Completion(kRunOrder, "3000");
         ASSERT_EQ(Unfinished(), Ids{kDemoOrder});
       },
       [this] {
         EXPECT_EQ(Unfinished(), Ids{kDemoOrder});
         EXPECT_EQ(Trades(kToday, kToday), Ids{kRunOrder});
         EXPECT_EQ(Points(), (std::pair<std::string, Ids>{"240", {kRunOrder}}));
       }},
      {"the demo's order completed stays completed, its trade and points once",
       [this] {
         Completion(kDemoOrder, "2000");
         ASSERT_EQ(Unfinished(), Ids{});
       },
       [this] {
         EXPECT_EQ(Unfinished(), Ids{});
         EXPECT_EQ(Trades(kToday, kToday), Ids{kDemoOrder});
         EXPECT_EQ(Points(), (std::pair<std::string, Ids>{"230", {kDemoOrder}}));
       }},
      {"an order completed on the server stays completed, without a trade",
       [this] { ASSERT_TRUE(service_->CompleteOrder(kDemoOrder)); },
       [this] {
         EXPECT_EQ(Unfinished(), Ids{});
         EXPECT_EQ(Trades(kToday, kToday), Ids{});
         EXPECT_EQ(Points(), (std::pair<std::string, Ids>{"210", {}}));
       }},
      {"an account registered on the demo terminal logs in and keeps the terminal",
       [this] { RegisterOnDemoTerminal(); },
       [this] {
         tagLoginResponse reply;
         EXPECT_EQ(LogIn("13900139000", "new-pass-1", reply), "returned");
         EXPECT_EQ(reply.userid, "R1");
         EXPECT_EQ(reply.posid, kDemoTerminal);
         EXPECT_EQ(reply.username, "新用户便利店");
         EXPECT_EQ(LogIn("demo@tarvo.example", "demo-pass-1", reply), "returned");
         EXPECT_EQ(reply.posid, "") << "the terminal stays with the account it was handed to";
         ASSERT_EQ(service_->Registrations().size(), 1u);
         EXPECT_EQ(service_->Registrations()[0].mobiltel, "13900139000");
       }},
      {"a trade stays with the account that held the terminal, after a hand-over",
       [this] {
         Completion(kDemoOrder, "2000");
         ASSERT_EQ(Unfinished(), Ids{});
         RegisterOnDemoTerminal();
       },
       [this] {
         EXPECT_EQ(Trades(kToday, kToday), Ids{kDemoOrder});
         tagLoginResponse reply;
         ASSERT_EQ(LogIn("13900139000", "new-pass-1", reply), "returned");
         EXPECT_EQ(Trades(kToday, kToday), Ids{});
         EXPECT_EQ(Points().second, Ids{}) << "its points neither";
       }},
      {"a changed password logs in, the old one no longer",
       [this] {
         EXPECT_EQ(Outcome([] { HttpInterface().ModifyPwd("", "demo-pass-1", "demo-pass-2"); }), "returned");
         demoPassword_ = "demo-pass-2";
       },
       [this] {
         tagLoginResponse reply;
         EXPECT_NE(LogIn("demo@tarvo.example", "demo-pass-1", reply), "returned");
         EXPECT_EQ(LogIn("demo@tarvo.example", "demo-pass-2", reply), "returned");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(std::string("case-") + std::to_string(&c - cases));
    EXPECT_FALSE(takenBack_) << note_;
    c.run();
    for (int restart = 1; restart <= 2; ++restart) {
      SCOPED_TRACE("restart " + std::to_string(restart));
      Restart();
      EXPECT_TRUE(takenBack_) << note_;
      c.check();
      // The demo's history is made again at each start, never doubled.
      LogInDemo();
      EXPECT_EQ(Trades("20260101", kYesterday).size(), 30u);
    }
    EXPECT_TRUE(server_->Problems().empty());
  }
}

// Told to the server after a restart: an order paid before it is listed
// once and completed once; what the journal holds from before adds nothing.
TEST_F(SimRunRestartTest, OrderPaidBeforeARestartIsCompletedOnceAfterIt) {
  PaidRunOrder();
  Restart();
  ASSERT_EQ(Unfinished(), (Ids{kDemoOrder, kRunOrder}));
  Completion(kRunOrder, "3000");
  EXPECT_EQ(Unfinished(), Ids{kDemoOrder});
  EXPECT_EQ(Trades(kToday, kToday), Ids{kRunOrder});
  EXPECT_EQ(Points(), (std::pair<std::string, Ids>{"240", {kRunOrder}}));
  EXPECT_FALSE(service_->CompleteOrder(kRunOrder)) << "it is no longer listed";
  Restart();
  EXPECT_EQ(Unfinished(), Ids{kDemoOrder});
  EXPECT_EQ(Trades(kToday, kToday), Ids{kRunOrder});
  EXPECT_EQ(Points(), (std::pair<std::string, Ids>{"240", {kRunOrder}}));

  // The file holds the run, not the arrangement.
  sim::SimRunState kept;
  std::string problem;
  ASSERT_EQ(sim::ReadSimRunState(StateFile(), kept, problem), sim::SimRunStateRead::Loaded) << problem;
  EXPECT_EQ(kept, service_->RunState());
  ASSERT_EQ(kept.orders.size(), 1u);
  EXPECT_EQ(kept.orders[0].owner, "U0000001");
  EXPECT_EQ(kept.orders[0].order.cityname, "重庆");
  ASSERT_EQ(kept.loads.size(), 1u);
  EXPECT_EQ(kept.loads[0].owner, "U0000001");
  EXPECT_EQ(kept.loads[0].entry.completedOrder, kRunOrder);
  EXPECT_EQ(kept.billStates, (std::map<std::string, std::string>{{kRunOrder, "1000000002"}}));
  EXPECT_EQ(kept.completed, Ids{kRunOrder});
  EXPECT_TRUE(server_->Problems().empty());
}

// A state file that is missing or cannot be taken back: the server starts
// afresh from the accounts and the arrangement it is given, says why, keeps
// a damaged file aside, and keeps the run from then on.
TEST_F(SimRunRestartTest, MissingOrDamagedStateStartsAfreshFromWhatIsGiven) {
  std::string valid;
  {
    Begin("valid");
    PaidRunOrder();
    valid = ReadFile(StateFile());
    ASSERT_NE(valid.find("<order "), std::string::npos);
  }
  const struct {
    const char* what;
    std::optional<std::string> content;  // nullopt: no file
    const char* said;
  } cases[] = {
      {"missing", std::nullopt, "yet: the run starts afresh"},
      {"empty", "", "is damaged (No document element found at byte 0)"},
      {"not XML", "balance=1000\n", "is damaged (No document element found at byte"},
      {"cut short", valid.substr(0, valid.size() / 2), "is damaged ("},
      {"another file", "<accounts/>", "is damaged (not <appserver-run version=\"1\">)"},
      {"a later version", "<appserver-run version=\"2\" registered=\"0\"/>", "is damaged (not <appserver-run"},
      {"no count", "<appserver-run version=\"1\"/>", "is damaged (no count of registrations)"},
      {"an element short of a value",
       "<appserver-run version=\"1\" registered=\"0\"><bill order=\"X\"/></appserver-run>",
       "is damaged (<bill> without state)"},
      {"an unknown element", "<appserver-run version=\"1\" registered=\"0\"><bank/></appserver-run>",
       "is damaged (unknown element <bank>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    name_ = std::string("damaged-") + std::to_string(&c - cases);
    std::filesystem::path aside = StateFile();
    aside += ".damaged";
    if (c.content) std::ofstream(StateFile(), std::ios::binary) << *c.content;
    Restart();
    EXPECT_FALSE(takenBack_);
    EXPECT_NE(note_.find(c.said), std::string::npos) << note_;
    if (c.content) {
      EXPECT_EQ(ReadFile(aside), *c.content) << "kept aside";
      EXPECT_NE(note_.find("moved to " + aside.string()), std::string::npos) << note_;
    } else {
      EXPECT_FALSE(std::filesystem::exists(aside));
    }
    // Afresh: the demo account as given, the demo's order, its points.
    EXPECT_EQ(Unfinished(), Ids{kDemoOrder});
    EXPECT_EQ(Points().first, "210");
    // Kept from now on: a file a restart takes back.
    server_->SetOrderState(kRunOrder, AppServerSim::kPaidState);
    Restart();
    EXPECT_TRUE(takenBack_) << note_;
    EXPECT_EQ(server_->OrderState(kRunOrder), AppServerSim::kPaidState);
  }
}

// The program, as the demo runs it: the option, and what it says on stderr.
TEST_F(SimRunRestartTest, ProgramTellsOnStderrWhatItTookBack) {
  // The fixture's server has kept its run: the program takes it back.
  server_->SetOrderState(kRunOrder, AppServerSim::kPaidState);
  const auto damaged = folder_ / "damaged.state";
  std::ofstream(damaged) << "<appserver-run";
  const struct {
    std::filesystem::path state;
    std::string said;
  } cases[] = {
      {StateFile(), "RunAppServerSim: run state taken back from " + StateFile().string() + ": "},
      {damaged, "RunAppServerSim: the run state in " + damaged.string() + " is damaged ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state.string());
    testing_support::PeerProgram program({std::string(TARVO_BINARY_DIR) + "/bin/RunAppServerSim", "--state",
                                          c.state.string(), (folder_ / "operator.xml").string()},
                                         folder_ / "appserver.err");
    ASSERT_TRUE(program.Started());
    const auto port = program.ReadLine(std::chrono::seconds(30));
    ASSERT_TRUE(port.has_value()) << program.Err();
    EXPECT_EQ(port->rfind("port ", 0), 0u) << *port;
    EXPECT_EQ(program.Stop(std::chrono::seconds(30)), 0);
    EXPECT_NE(program.Err().find(c.said), std::string::npos) << program.Err();
    sim::SimRunState written;
    std::string problem;
    EXPECT_EQ(sim::ReadSimRunState(c.state, written, problem), sim::SimRunStateRead::Loaded) << problem;
    EXPECT_EQ(written.billStates.count(kRunOrder), c.state == StateFile() ? 1u : 0u);
  }
}

}  // namespace
