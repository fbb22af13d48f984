// The checks on the card server's replies, per message type, through whole
// page calls against the simulated card server: the minimum lengths, the
// signature checked before or after the result code, an upper-case
// signature, the socket's codes, and which replies set the trade time.
#include <algorithm>
#include <string>
#include <vector>

#include "Ambrix/ControlGlobals.h"
#include "CityPurseCards.h"
#include "ControlCityCards.h"
#include "ControlTradeFixture.h"

namespace {

using ambrix_test::PageArguments;
using cardserver_sim::Fault;
using cardserver_sim::MessageKind;

class ReplyChecksTest : public ambrix_test::ControlTradeFixture {
 protected:
  // A load of city `city` with a fresh card of its kind.
  int Load(const std::string& city) {
    if (city == "1574") sim->InsertCard(sim::MakeControlCpuCard(city, keys, 2000));
    else if (city == "1123") sim->InsertCard(sim::MakeControlM1Card(city, keys, sim::FromHex("0A1B2C3D")));
    else sim->InsertCard(sim::MakeShenZhenPurse(keys, 2000));
    MakeTerminal();
    return Manager().Reload(PageArguments(city, "00000500"));
  }
};

TEST_F(ReplyChecksTest, EachTypeChecksItsReplyInItsOrder) {
  struct Row {
    const char* what;
    const char* city;
    MessageKind kind;
    cardserver_sim::ReplyPlan plan;
    int result;
  };
  const char* ok = cardserver_sim::kOk;
  const Row rows[] = {
      // Signature first: a wrong signature hides the code.
      {"transaction request as planned", "1574", MessageKind::CpuTrade, {ok, Fault::None}, 0},
      {"transaction request, wrong signature", "1574", MessageKind::CpuTrade, {ok, Fault::BadSignature}, 810001},
      {"transaction request, code and wrong signature", "1574", MessageKind::CpuTrade, {"000004", Fault::BadSignature}, 810001},
      {"transaction request, upper-case signature", "1574", MessageKind::CpuTrade, {ok, Fault::UpperCaseSignature}, 0},
      {"transaction request of 254 characters", "1574", MessageKind::CpuTrade, {ok, Fault::OneShort}, 810001},
      {"transaction request refused", "1574", MessageKind::CpuTrade, {"012045", Fault::None}, 12045},
      {"transaction request of 255 characters", "1574", MessageKind::CpuTrade, {ok, Fault::AtMinimum}, 0},
      {"load request of 258 characters", "1574", MessageKind::LoadRequest, {ok, Fault::OneShort}, 810001},
      {"load request of 259 characters", "1574", MessageKind::LoadRequest, {ok, Fault::AtMinimum}, 0},
      {"load request, code and wrong signature", "1574", MessageKind::LoadRequest, {"000004", Fault::BadSignature}, 810001},
      {"load request, upper-case signature", "1574", MessageKind::LoadRequest, {ok, Fault::UpperCaseSignature}, 0},
      {"load request without card data", "1574", MessageKind::LoadRequest, {ok, Fault::EmptyCardData}, 850001},
      {"load request refused", "1574", MessageKind::LoadRequest, {"000006", Fault::None}, 6},
      {"load credit of 258 characters", "1574", MessageKind::LoadCredit, {ok, Fault::OneShort}, 810001},
      // Long enough, but it ends before its command list begins (at 353).
      {"load credit of 259 characters", "1574", MessageKind::LoadCredit, {ok, Fault::AtMinimum}, 850002},
      {"load credit, code and wrong signature", "1574", MessageKind::LoadCredit, {"000004", Fault::BadSignature}, 810001},
      // Code first: the code shows through a wrong signature.
      {"M1 trade as planned", "1123", MessageKind::M1Trade, {ok, Fault::None}, 0},
      {"M1 trade, wrong signature", "1123", MessageKind::M1Trade, {ok, Fault::BadSignature}, 810001},
      {"M1 trade, code and wrong signature", "1123", MessageKind::M1Trade, {"000004", Fault::BadSignature}, 4},
      {"M1 trade, upper-case signature", "1123", MessageKind::M1Trade, {ok, Fault::UpperCaseSignature}, 0},
      {"M1 write-back, wrong signature", "1123", MessageKind::M1WriteBack, {ok, Fault::BadSignature}, 810001},
      {"M1 write-back, code and wrong signature", "1123", MessageKind::M1WriteBack, {"000004", Fault::BadSignature}, 4},
      {"M1 write-back without a script", "1123", MessageKind::M1WriteBack, {ok, Fault::EmptyCardData}, 840005},
      {"Shenzhen information as planned", "1755", MessageKind::SzCardInfo, {ok, Fault::None}, 0},
      {"Shenzhen information, wrong signature", "1755", MessageKind::SzCardInfo, {ok, Fault::BadSignature}, 810001},
      {"Shenzhen information, code and wrong signature", "1755", MessageKind::SzCardInfo, {"000004", Fault::BadSignature}, 4},
      {"Shenzhen load, code and wrong signature", "1755", MessageKind::SzLoad, {"000004", Fault::BadSignature}, 4},
      {"Shenzhen load, upper-case signature", "1755", MessageKind::SzLoad, {ok, Fault::UpperCaseSignature}, 0},
      // The socket's codes, whatever the type.
      {"length field 0003", "1574", MessageKind::LoadRequest, {ok, Fault::ShortLengthField}, 800005},
      {"closed mid-reply", "1123", MessageKind::M1WriteBack, {ok, Fault::CutAndClose}, 800005},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server->ClearRequests();
    server->Plan(row.kind, row.plan);
    EXPECT_EQ(Load(row.city), row.result);
    const auto kinds = Kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), row.kind), kinds.end()) << "the planned message went out";
  }
}

TEST_F(ReplyChecksTest, RepliesSetTheWorkingDateAndSomeTheTradeTime) {
  struct Row {
    const char* city;
    const char* tradeTime;  // g_strTradeTime after the load
  };
  // The CPU load and credit replies leave the page's trade time; the M1 and
  // Shenzhen replies set theirs.
  const Row rows[] = {{"1574", ambrix_test::kPageDateTime}, {"1123", "20261231235958"}, {"1755", "20261231235958"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.city);
    ambrix::ResetControlGlobals(ambrix::CurrentSettings());
    cardserver_sim::Scenario scenario;
    scenario.replyDateTime = "20261231235958";
    server->SetScenario(scenario);
    server->ClearRequests();
    ASSERT_EQ(Load(row.city), 0);
    EXPECT_EQ(ambrix::g_strTradeTime.Get(), row.tradeTime);
    EXPECT_EQ(ambrix::GetWorkDate(), "20261231");
    // Messages after the first reply carry the server's date with the PC's time.
    const auto requests = server->Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().Field("headerDateTime").substr(0, 8), "20261231");
  }
}

TEST_F(ReplyChecksTest, ReplyDateThatIsNoDateLeavesTheWorkingDate) {
  time.SetLocalTime(2024, 3, 1, 9, 30, 15);
  cardserver_sim::Scenario scenario;
  scenario.replyDateTime = "20241399093015";
  server->SetScenario(scenario);
  sim->InsertCard(sim::MakeControlCpuCard("1574", keys, 2000));
  MakeTerminal();
  EXPECT_EQ(Manager().CardInfo("1574"), 0);
  EXPECT_EQ(ambrix::GetWorkDate(), "20240301");
}

}  // namespace
