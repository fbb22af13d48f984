// The simulated application server keeps what happens in a run, asked through
// HttpInterface as the client asks: records filtered by the dates asked and
// by account, the orders and loads the front-end wrote to the journal (each
// order once, a paid one unfinished until it is loaded), and the demo's
// arrangement (history, unfinished order, the terminal handed over to a
// registration, SMS codes as a gateway in test mode shows them).
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AccountServerFixture.h"
#include "sim/appserver/SimAccountFile.h"
#include "sim/appserver/SimDemoRun.h"
#include "sim/journal/SimLoadJournal.h"

namespace {

using account_test::AccountServerTest;
using account_test::Outcome;
using account_test::Phone;
using sim::AppServerSim;
using Ids = std::vector<std::string>;

// A fixed day instead of the clock, so that the literal dates in the expectations hold on whatever
// day the tests run.
constexpr const char* kToday = "20260317";

sim::SimListRecord Trade(const std::string& orderid, const std::string& senddate) {
  return {{"orderid", orderid}, {"amt", "100"}, {"senddate", senddate}};
}

class SimRunRecordsTest : public AccountServerTest {
 protected:
  // The queries are answered for the account logged in, so a login must come before them.
  SimRunRecordsTest() { LogIn(); }

  // Returns the order ids in the order the server listed them: the keys count from 1 and std::map
  // iterates them upwards, so the first id is record 1.
  Ids Trades(const std::string& code, const std::string& start, const std::string& end) {
    std::map<int, tagCardTradeList> list;
    HttpInterface().QueryCardList(code, start, end, list);
    Ids ids;
    for (const auto& [key, record] : list) ids.push_back(record.orderid);
    return ids;
  }
  std::map<int, tagCardTradeList> TradeList(const std::string& start, const std::string& end) {
    std::map<int, tagCardTradeList> list;
    HttpInterface().QueryCardList("CZOS", start, end, list);
    return list;
  }
  // The front-end's journal holding `entries`, followed by the server.
  void FollowJournalOf(std::initializer_list<sim::SimJournalEntry> entries) {
    const auto file = folder_ / "loads.journal";
    sim::SimLoadJournal journal(file);
    // A failed ASSERT returns from this helper only: the journal is then not followed, and the
    // calling test still goes on.
    for (const auto& entry : entries) ASSERT_TRUE(journal.Append(entry));
    service_->FollowJournal(file);
  }
  // Asks for the list as the client does, so what it returns is what the logged-in account may
  // see, unlike UnfinishedOrderIds, which covers the accounts together.
  Ids Unfinished() {
    std::map<int, tagBuCZResponse> list;
    HttpInterface().QueryBuCZ("", "", list);
    Ids ids;
    for (const auto& [key, record] : list) ids.push_back(record.orderid);
    return ids;
  }
};

TEST_F(SimRunRecordsTest, RecordsOfTheRunAnswerTheDatesAskedAndTheirAccountNewestFirst) {
  // The records are added out of date order, so newest first can only come from sorting by
  // senddate. The one for U0002 must never show, while the one with an empty account shows for the
  // account logged in.
  service_->AddDatedRecord("CZOS", "U0001", Trade("D10", "20260310101500"));
  service_->AddDatedRecord("CZOS", "U0001", Trade("D12", "20260312080000"));
  service_->AddDatedRecord("CZOS", "U0001", Trade("D11a", "20260311090000"));
  service_->AddDatedRecord("CZOS", "U0002", Trade("other", "20260311090000"));
  service_->AddDatedRecord("CZOS", "", Trade("all", "20260309090000"));
  service_->AddDatedRecord("CZOS", "U0001", Trade("D11b", "20260311230000"));
  service_->AddDatedRecord("XFOS", "U0001", Trade("spent", "20260311120000"));
  // Both dates are inclusive and cover whole days: 20260311 to 20260311 takes 09:00 as well as
  // 23:00 of that day, and 20260309 as the end still takes the record of 09:00 on the 9th.
  const struct {
    const char* start;
    const char* end;
    Ids expected;
  } cases[] = {
      {"20260301", "20260331", {"D12", "D11b", "D11a", "D10", "all"}},
      {"20260311", "20260311", {"D11b", "D11a"}},
      {"20260310", "20260311", {"D11b", "D11a", "D10"}},
      {"20260313", "20260331", {}},
      {"20260201", "20260309", {"all"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Trades("CZOS", c.start, c.end), c.expected) << c.start << "-" << c.end;
  // The code chooses the list: this record lies within the dates asked above but appears in none
  // of the CZOS answers.
  EXPECT_EQ(Trades("XFOS", "20260311", "20260311"), Ids{"spent"});

  // A fixed list comes first and is not filtered.
  service_->SetList("CZOS", {Trade("fixed", "20240301101500")});
  // "fixed" is dated 2024, far outside the day asked, and still leads the answer; of the dated
  // records only D12 falls on the 12th.
  EXPECT_EQ(Trades("CZOS", "20260312", "20260312"), (Ids{"fixed", "D12"}));
  EXPECT_TRUE(server_->Problems().empty());
}

TEST_F(SimRunRecordsTest, LoadsOfTheJournalJoinTheTradesAndPointsAndCompleteTheirOrder) {
  // A total that does not start at zero shows that the points of loads are added to it and do not
  // replace it.
  service_->SetTotalPoint("5");
  sim::SimUnfinishedOrder order = sim::SimDemoUnfinishedOrder("P00000000001", kToday);
  service_->AddUnfinishedOrder(order);
  // A second order, alike but for its id, shows that a completion removes just the order it names.
  order.orderid = "BU000000000000000002";
  service_->AddUnfinishedOrder(order);
  const auto file = folder_ / "loads.journal";
  sim::SimLoadJournal frontEnd(file);
  // Amounts in the journal are in hundredths: "3000" is listed as 30.00 and earns 30 points. The
  // empty second field marks a load that completes no earlier order.
  ASSERT_TRUE(frontEnd.Append({"20260316000000000001", "", "400000", "1123", "3104000012345678", "P00000000001",
                               "3000", "4000", "20260316093000"}));
  ASSERT_TRUE(frontEnd.Append({"20260317000000000002", "BU000000000000000001", "400000", "1123", "3104000012345678",
                               "P00000000001", "2000", "6000", "20260317101500"}));
  // Fields are separated by tabs in the file, so a tab inside one would shift those after it.
  // Append refuses such an entry, and the count of two below shows that nothing of it is taken.
  EXPECT_FALSE(frontEnd.Append({"with\ttab", "", "", "", "", "", "0", "0", "20260317101500"}));
  service_->FollowJournal(file);

  auto list = TradeList("20260316", kToday);
  // The sizes are asserted before the records are read because operator[] on a map would insert an
  // empty record for a missing key.
  ASSERT_EQ(list.size(), 2u);
  // The load's own id was 20260317000000000002; the trade carries the id from its completed-order
  // field instead.
  EXPECT_EQ(list[1].orderid, "BU000000000000000001") << "a completion is the trade of the order it completed";
  EXPECT_EQ(list[1].yktname, "重庆");
  EXPECT_EQ(list[1].cardno, "3104000012345678");
  EXPECT_EQ(list[1].amt, "20.00");
  EXPECT_EQ(list[1].senddate, "20260317101500");
  EXPECT_EQ(list[1].orderstates, "成功");
  EXPECT_EQ(list[2].orderid, "20260316000000000001");
  EXPECT_EQ(list[2].amt, "30.00");
  EXPECT_EQ(TradeList(kToday, kToday).size(), 1u) << "the dates asked choose";
  EXPECT_EQ(Unfinished(), Ids{"BU000000000000000002"});

  std::string total;
  std::map<int, tagPointValue> points;
  HttpInterface().QueryPointValueList(total, points);
  // 5 at the start, 30 for the load of 30.00 and 20 for the completion of 20.00 make 55.
  EXPECT_EQ(total, "55");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].orderid, "BU000000000000000001");
  EXPECT_EQ(points[1].pointvalue, "20");
  EXPECT_EQ(points[1].pointtxn, "充值送积分");
  EXPECT_EQ(points[1].applytime, "20260317101500");
  EXPECT_EQ(points[2].pointvalue, "30");

  // A line being written is taken once it is whole, and only once.
  {
    std::ofstream append(file, std::ios::app | std::ios::binary);
    // The line stops after the amount, without its last fields or a newline. The flush puts this
    // half into the file, so the query that follows really meets an incomplete line.
    append << "20260317000000000003\t\t400000\t1123\t3104000012345678\tP00000000001\t1000";
    append.flush();
    EXPECT_EQ(TradeList(kToday, kToday).size(), 1u);
    append << "\t7000\t20260317110000\tload\n";
  }
  list = TradeList(kToday, kToday);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].orderid, "20260317000000000003");
  // The same question again: reading the journal a second time must not add the line a second
  // time.
  EXPECT_EQ(TradeList(kToday, kToday).size(), 2u);

  // A load on a terminal no account holds is everyone's.
  ASSERT_TRUE(frontEnd.Append({"20260317000000000004", "", "518000", "1755", "", "FFFFFFFFFFFF", "5000", "5000",
                               "20260317120000"}));
  // The terminal FFFFFFFFFFFF belongs to no account, yet the trade reaches the one logged in. At
  // 12:00 it is the newest, so it is record 1.
  list = TradeList(kToday, kToday);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].yktname, "深圳");
  EXPECT_TRUE(server_->Problems().empty());
}

// However often a load is told (a result the front-end heard again, two
// front-ends on one journal, a front-end that tells it directly too), and
// however often an order is completed, each order is one trade and one
// points record, and raises the total once.
TEST_F(SimRunRecordsTest, EachOrderIsRecordedOnceHoweverOftenItsLoadIsTold) {
  service_->SetTotalPoint("5");
  const sim::SimJournalEntry load{"20260317000000000001", "", "400000", "1123", "3104000012345678",
                                  "P00000000001", "3000", "4000", "20260317093000"};
  // The completion shares card and terminal with the first load and differs in ids, amount,
  // balance and time, so only the ids tell the two orders apart.
  sim::SimJournalEntry completion = load;
  completion.orderId = "20260317000000000002";
  completion.completedOrder = "BU000000000000000001";
  completion.amount = "2000";
  completion.balanceAfter = "6000";
  completion.time = "20260317100000";
  // Another load, with its own id, balance and time, naming the order already completed. Comparing
  // load ids alone would miss this repeat; the completed order has to be compared.
  sim::SimJournalEntry completedAgain = completion;
  completedAgain.orderId = "20260317000000000003";
  completedAgain.balanceAfter = "8000";
  completedAgain.time = "20260317110000";
  FollowJournalOf({load, load, completion, load, completion, completedAgain});
  // This telling goes past the journal, straight to the service, and must be recognised as the
  // load already read from the file.
  service_->Record(load);

  EXPECT_EQ(Trades("CZOS", kToday, kToday), (Ids{"BU000000000000000001", "20260317000000000001"}));
  std::string total;
  std::map<int, tagPointValue> points;
  HttpInterface().QueryPointValueList(total, points);
  // 5 + 30 + 20 = 55; counting completedAgain as well would give 75.
  EXPECT_EQ(total, "55");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].pointvalue, "20");
  EXPECT_EQ(points[2].pointvalue, "30");
  // Told once more after the lists have been read, so the check for repeats must outlast a query.
  service_->Record(completedAgain);
  EXPECT_EQ(Trades("CZOS", kToday, kToday).size(), 2u);
  EXPECT_TRUE(server_->Problems().empty());
}

// The front-end tells the server of a completion twice: at once (its
// completion hook calls CompleteOrder) and through the journal (the load
// that completed it). In either order the order leaves the list, and its
// trade and its points come once.
TEST_F(SimRunRecordsTest, CompletionToldAtOnceAndThroughTheJournalIsOneTradeWithItsPoints) {
  service_->SetTotalPoint("5");
  // The server follows the journal before it holds any entry, so each load below arrives while the
  // server is already running.
  FollowJournalOf({});
  sim::SimLoadJournal journal(folder_ / "loads.journal");
  const struct {
    const char* what;
    bool atOnceFirst;
    const char* order;
    const char* load;
    const char* time;
  } cases[] = {
      {"told at once, then by the journal", true, "BU000000000000000001", "20260317000000000001", "20260317100000"},
      {"told by the journal, then at once", false, "BU000000000000000002", "20260317000000000002", "20260317110000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimUnfinishedOrder order = sim::SimDemoUnfinishedOrder("P00000000001", kToday);
    order.orderid = c.order;
    service_->AddUnfinishedOrder(order);
    // The order must be listed first, or its absence later would prove nothing.
    ASSERT_EQ(Unfinished(), Ids{c.order});
    const sim::SimJournalEntry load{c.load, c.order, "400000", "1123", "3104000012345678", "P00000000001",
                                    "2000", "3000", c.time};
    if (c.atOnceFirst) {
      // CompleteOrder takes the order off the list at once; the load read later must still bring
      // the trade and the points, although the order is no longer there to be completed.
      EXPECT_TRUE(service_->CompleteOrder(c.order));
      EXPECT_EQ(Unfinished(), Ids{});
      ASSERT_TRUE(journal.Append(load));
    } else {
      ASSERT_TRUE(journal.Append(load));
      // Here the list is asked between the two tellings, and the load from the journal alone has
      // removed the order. CompleteOrder then finds nothing to complete and returns false.
      EXPECT_EQ(Unfinished(), Ids{});
      EXPECT_FALSE(service_->CompleteOrder(c.order)) << "no longer listed";
    }
    EXPECT_EQ(Unfinished(), Ids{});
  }
  // Checked after both cases, newest first: the load of 11:00 comes before that of 10:00.
  EXPECT_EQ(Trades("CZOS", kToday, kToday), (Ids{"BU000000000000000002", "BU000000000000000001"}));
  std::string total;
  std::map<int, tagPointValue> points;
  HttpInterface().QueryPointValueList(total, points);
  // 5 + 20 + 20 = 45, one award of 20 for each order although each was told twice.
  EXPECT_EQ(total, "45");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].orderid, "BU000000000000000002");
  EXPECT_EQ(points[2].orderid, "BU000000000000000001");
  EXPECT_TRUE(server_->Problems().empty());
}

// An order the front-end handed out is an unfinished top-up of the account
// that holds its terminal once the bank page has paid it, until a load of
// it reaches a card: its own, or a completion of it.
TEST_F(SimRunRecordsTest, PaidOrderOfTheRunIsUnfinishedUntilALoadOfItReachesACard) {
  // A copy of the shop account with its own login name, user id, terminal and mobile number, so
  // that orders on P00000000009 have another holder than the account logged in.
  sim::AppAccount other = account_test::ShopAccount();
  other.loginName = "shop02";
  other.userid = "U0002";
  other.posid = "P00000000009";
  other.mobiltel = "13800138009";
  service_->AddAccount(other);
  // The balance after is empty because an entry of kind Order records an order handed out, with
  // nothing written to a card yet.
  const sim::SimJournalEntry order{"20260317000000000001", "", "400000", "1123", "3104000012345678",
                                   "P00000000001", "3000", "", "20260317093000", sim::SimJournalEntry::Kind::Order};
  // This order never gets the paid state below and so must stay out of the lists to the end.
  sim::SimJournalEntry unpaid = order;
  unpaid.orderId = "20260317000000000002";
  sim::SimJournalEntry othersOrder = order;
  othersOrder.orderId = "20260317000000000003";
  othersOrder.posId = "P00000000009";
  sim::SimJournalEntry nobodys = order;
  nobodys.orderId = "20260317000000000004";
  nobodys.posId = "FFFFFFFFFFFF";
  nobodys.amount = "5000";
  // The first order is written twice and must still be listed once.
  FollowJournalOf({order, order, unpaid, othersOrder, nobodys});
  EXPECT_EQ(Unfinished(), Ids{}) << "nothing is paid yet";
  // Payment is set on server_, which keeps the order states, while the orders themselves come from
  // the journal; an order is listed only when both agree.
  for (const std::string& paid : {order.orderId, othersOrder.orderId, nobodys.orderId})
    server_->SetOrderState(paid, AppServerSim::kPaidState);

  std::map<int, tagBuCZResponse> list;
  HttpInterface().QueryBuCZ("", "", list);
  // Of five entries two remain: the repeat, the unpaid order and the other account's order drop
  // out.
  ASSERT_EQ(list.size(), 2u);
  const tagBuCZResponse& listed = list[1];
  EXPECT_EQ(listed.orderid, order.orderId);
  EXPECT_EQ(listed.cardno, "3104000012345678");
  EXPECT_EQ(listed.cardmianhao, "3104000012345678");
  EXPECT_EQ(listed.yktid, "400000");
  EXPECT_EQ(listed.cityid, "1123");
  EXPECT_EQ(listed.posid, "P00000000001");
  EXPECT_EQ(listed.cityname, "重庆");
  EXPECT_EQ(listed.orderflagid, "1");
  EXPECT_EQ(listed.orderflagname, "写卡失败");
  EXPECT_EQ(listed.amt, "30.00");
  EXPECT_EQ(listed.ordertime, "20260317093000");
  EXPECT_EQ(list[2].orderid, nobodys.orderId) << "an order on a terminal no account holds is everyone's";
  // Asked on the service, not as a client, the ids include the other account's order too.
  EXPECT_EQ(service_->UnfinishedOrderIds(), (Ids{order.orderId, othersOrder.orderId, nobodys.orderId}));

  sim::SimLoadJournal journal(folder_ / "loads.journal");
  // A load with a new id that names the paid order as the one it completes.
  ASSERT_TRUE(journal.Append({"20260317000000000005", order.orderId, "400000", "1123", "3104000012345678",
                              "P00000000001", "3000", "4000", "20260317100000"}));
  // The other way to finish an order: a load under the order's own id, with no completed order
  // named.
  ASSERT_TRUE(journal.Append({nobodys.orderId, "", "400000", "1123", "3104000012345678", "FFFFFFFFFFFF", "5000",
                              "9000", "20260317110000"}));
  EXPECT_EQ(Unfinished(), Ids{});
  // Both trades carry the id of the order paid for, and the new id 20260317000000000005 does not
  // appear. The load of 11:00 comes first.
  EXPECT_EQ(Trades("CZOS", kToday, kToday), (Ids{nobodys.orderId, order.orderId}));
  // The other account's order is paid but never loaded, so it alone is left.
  EXPECT_EQ(service_->UnfinishedOrderIds(), Ids{othersOrder.orderId});
  EXPECT_TRUE(server_->Problems().empty());
}

class SimDemoRunTest : public SimRunRecordsTest {
 protected:
  // The base class has already logged in the shop account; the login at the end switches to the
  // demo account, whose history the arrangement has just added.
  SimDemoRunTest() {
    sim::ArrangeSimDemo(*service_, sim::LoadSimAccounts(std::string(TARVO_SOURCE_DIR) + "/sim/appserver/demo-accounts.xml"),
                        kToday);
    service_->SetSmsSink([this](const std::string& mobile, const std::string& code) { sms_.emplace_back(mobile, code); });
    tagLoginResponse reply;
    HttpInterface().Login("demo@tarvo.example", "demo-pass-1", reply);
  }

  std::vector<std::pair<std::string, std::string>> sms_;
};

TEST_F(SimDemoRunTest, StartsWithAHistoryBeforeTodayAndOneUnfinishedOrder) {
  // Steps back over month and year ends: February 2026 has 28 days, and 31 days before 1 January
  // 2025 is 1 December 2024.
  EXPECT_EQ(sim::SimDaysBefore("20260301", 1), "20260228");
  EXPECT_EQ(sim::SimDaysBefore("20250101", 31), "20241201");

  EXPECT_TRUE(TradeList(kToday, kToday).empty()) << "today's recharges are those of the run";
  const auto trades = TradeList("20260101", kToday);
  // From 15 February to 16 March there are 14 + 16 = 30 days, which fits one recharge a day ending
  // yesterday.
  ASSERT_EQ(trades.size(), 30u);
  EXPECT_EQ(trades.at(1).senddate, "20260316101500");
  EXPECT_EQ(trades.at(30).senddate, "20260215101500");
  // Spending differs from recharges here: the arrangement does include a record for today.
  EXPECT_EQ(Trades("XFOS", kToday, kToday).size(), 1u);
  std::map<int, tagPaymentLife> bills;
  HttpInterface().QueryPayLifeCardList(kToday, kToday, bills);
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(bills[1].ordertime, "20260317101500");
  EXPECT_EQ(bills[1].acctdate, kToday);
  // Emptied first, so that the count of 23 is that of the second answer alone.
  bills.clear();
  HttpInterface().QueryPayLifeCardList("20260101", kToday, bills);
  EXPECT_EQ(bills.size(), 23u);
  std::string total;
  std::map<int, tagPointValue> points;
  HttpInterface().QueryPointValueList(total, points);
  EXPECT_EQ(total, "210");
  ASSERT_EQ(points.size(), 20u);
  EXPECT_EQ(points[1].posid, "000000000001") << "made on the demo terminal";
  EXPECT_EQ(points[1].applytime, "20260317101500");

  std::map<int, tagBuCZResponse> orders;
  HttpInterface().QueryBuCZ("", "", orders);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[1].cardno, "3104000012345678");
  EXPECT_EQ(orders[1].posid, "000000000001");
  EXPECT_EQ(orders[1].cityname, "重庆");
  EXPECT_EQ(orders[1].amt, "20.00");
  // The order dates from the evening before today, like the recharges, so nothing in it looks like
  // part of the run.
  EXPECT_EQ(orders[1].ordertime, "20260316183000");

  // Another account sees none of the demo account's history.
  LogIn();
  // LogIn has switched back to the shop account, so the same dates that gave 30 trades now give
  // none.
  EXPECT_TRUE(TradeList("20260101", kToday).empty());
  EXPECT_TRUE(server_->Problems().empty());
}

TEST_F(SimDemoRunTest, NewAccountTakesTheDemoTerminalWithTheCodeTheGatewayShowed) {
  std::string pwdseq, dypwd;
  HttpInterface().GetSMSpwd("13900139000", pwdseq, dypwd);
  // The code must reach the sink exactly once, for the number asked, and equal the one returned to
  // the client.
  EXPECT_EQ(sms_, (std::vector<std::pair<std::string, std::string>>{{"13900139000", dypwd}}));
  EXPECT_EQ(dypwd, "123456");

  const tagRegisterInfo shopTerminal{"new_1@tarvo.example", "新用户便利店", "new-pass-1", "P00000000001",
                                     "重庆",                "13900139000",  "",           ""};
  EXPECT_EQ(Outcome([&] { HttpInterface().Register(shopTerminal); }), Phone("Pos已被注册"))
      << "only the demo terminal is handed over";
  // Only the terminal changes, so the refused attempt must have left the mail address and the
  // mobile number free to register.
  tagRegisterInfo demoTerminal = shopTerminal;
  demoTerminal.posid = "000000000001";
  EXPECT_EQ(Outcome([&] { HttpInterface().Register(demoTerminal); }), "returned");

  tagLoginResponse reply;
  // Registered with a mail address, the account can also log in by its mobile number.
  HttpInterface().Login("13900139000", "new-pass-1", reply);
  EXPECT_EQ(reply.posid, "000000000001");
  EXPECT_EQ(reply.username, "新用户便利店");
  // The reply still holds the new account's terminal, so an empty posid shows that Login
  // overwrites the field.
  HttpInterface().Login("demo@tarvo.example", "demo-pass-1", reply);
  EXPECT_EQ(reply.posid, "") << "the demo account keeps its login, without the terminal";
  EXPECT_TRUE(server_->Problems().empty());
}

}  // namespace
