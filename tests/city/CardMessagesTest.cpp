// The rules of the card messages beyond their fields: the working date,
// the Shenzhen lock, the pending result before a card query, the resent load
// and width checks that stop a message before it is sent.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "CityFixture.h"
#include "city/DiagnosticRecords.h"
#include "city/ResultRecord.h"
#include "sim/journal/SimLoadJournal.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

namespace {

using namespace std::chrono_literals;
using city_test::CityFixture;
using city_test::ReadyCard;
using frontend_sim::Fault;

// Drives the city card code against a simulated front-end and checks which messages go out, in
// what order, and what is left in globals and files. A test takes a city from ReadyCard, plans
// answers or faults by message number, makes the call and compares the numbers received. Thrown
// turns a MyRunTimeError into its text and gives an empty string when nothing was thrown; other
// exceptions pass through and fail the test. Where waiting matters, a fake clock is installed
// before the call.
std::string Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const MyRunTimeError& e) {
    return e.what();
  }
  return {};
}

// Expected both when a retrying city has used up its resends and when a city with a single attempt
// is answered 100013.
const std::string kRetryText = "交易处理失败！";
const std::string kWidthText = "交易处理失败，请过会再试！！！";

class CardMessagesTest : public CityFixture {
 protected:
  // Changes a copy of the current content and sets it back, so the other reply values stay as they
  // were.
  void ReplyDate(const std::string& date) {
    auto content = sim_.Content();
    content.date = date;
    sim_.SetContent(content);
  }
};

TEST_F(CardMessagesTest, WorkingDateFollowsCardQueryEvenWhenItsSignatureFails) {
  CommCity& city = ReadyCard("青岛", true);
  g_strWorkDate = "20200101";
  sim_.Plan("1301", {"000000", Fault::BadSignature});
  EXPECT_EQ(Thrown([&] { city.QueryCard("4"); }), "本地签名验证失败");
  // The date was taken over although the call failed, and GetDateTime has to follow it as well.
  EXPECT_EQ(g_strWorkDate.Get(), "20240229");
  EXPECT_EQ(GetDateTime().substr(0, 8), "20240229");
}

TEST_F(CardMessagesTest, AReplyDateThatIsNoDateLeavesTheWorkingDateAndTheLogNames) {
  // All four are eight characters long, so the width gives nothing away: month 13, 29 February in
  // a common year, a path, and a space among the digits.
  for (const std::string date : {"20241332", "20230229", "/../../x", "2024 229"}) {
    SCOPED_TRACE(date);
    CommCity& city = ReadyCard("青岛", true);
    g_strWorkDate = "20200101";
    ReplyDate(date);
    // The refusal makes the query write a report, whose file name begins with the working date.
    // Had "/../../x" been taken over, that name would lead out of log.
    sim_.Plan("1301", {"100012"});
    EXPECT_EQ(Thrown([&] { city.QueryCard("4"); }), "卡号验证不通过！");
    EXPECT_EQ(g_strWorkDate.Get(), "20200101");
    sim_.Plan("1307", {"000000"});
    city.PreLoadCheck();
    EXPECT_EQ(g_strWorkDate.Get(), "20200101");
  }
  // Every report went into log/ under a plain date-time name.
  const auto files = LogFiles();
  // One report for each of the four dates; the successful amount checks add none.
  ASSERT_EQ(files.size(), 4u);
  for (const auto& file : files) {
    EXPECT_EQ(file.parent_path(), folder_ / "log");
    EXPECT_EQ(file.filename().string().substr(0, 8), "20200101");
    EXPECT_EQ(file.filename().string().size(), 22u);
  }
}

TEST_F(CardMessagesTest, AmountCheckMovesTheWorkingDate) {
  CommCity& city = ReadyCard("青岛", true);
  g_strWorkDate = "20200101";
  ReplyDate("20250105");
  city.PreLoadCheck();
  EXPECT_EQ(g_strWorkDate.Get(), "20250105");
}

// A front-end started again on its journal hands out order ids after every
// id it handed out before, a completion's (known only by its load) too, so
// that no new order takes the id of one already loaded; the journal taken
// while it serves.
TEST_F(CardMessagesTest, FrontEndStartedAgainOnItsJournalGoesOnAfterItsOrderIds) {
  const auto file = folder_ / "loads.journal";
  const sim::SimLoadJournal journal(file);
  ASSERT_TRUE(journal.Append({"20240229000000000003", "", "266000", "1532", "1", "P", "100", "", "20240229101500",
                              sim::SimJournalEntry::Kind::Order}));
  // The highest id, 7, stands only in this entry. Counting the order entries alone would lead to 4
  // instead of 8.
  ASSERT_TRUE(journal.Append({"20240229000000000007", "20240229000000000003", "266000", "1532", "1", "P", "100",
                              "200", "20240229101600"}));
  sim_.KeepJournal(file);  // the front-end is serving already
  CommCity& city = ReadyCard("青岛", true);
  city.PreLoadCheck();
  EXPECT_EQ(city.m_OrderID, "20240229000000000008");
  // And the new order is noted in the file.
  sim::SimLoadJournal reader(file);
  // A journal object of its own reads from the start of the file, so the two old entries come
  // before the new order.
  const auto entries = reader.ReadNew();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].orderId, "20240229000000000008");
  EXPECT_EQ(entries[2].kind, sim::SimJournalEntry::Kind::Order);
}

TEST_F(CardMessagesTest, ShenzhenCardThatMustBeLockedIsToldByFlagOrCode) {
  const std::string mustLock = "需要锁卡";
  CommCity& city = ReadyCard("深圳", true);
  auto content = sim_.Content();
  content.queryFlags = "002";
  sim_.SetContent(content);
  EXPECT_EQ(Thrown([&] { city.QueryCard("4"); }), mustLock);

  // With the flag cleared, the reply code alone must bring the same text.
  content.queryFlags = "000";
  sim_.SetContent(content);
  sim_.Plan("1301", {"011003"});
  EXPECT_EQ(Thrown([&] { city.QueryCard("4"); }), mustLock);
  // Neither is a front-end failure: nothing was reported.
  EXPECT_TRUE(LogFiles().empty());

  // Another city's card with the flag set is not locked.
  content.queryFlags = "002";
  sim_.SetContent(content);
  EXPECT_EQ(Thrown([&] { ReadyCard("青岛", true).QueryCard("4"); }), "");
}

TEST_F(CardMessagesTest, CardQueryDeliversThePendingResultFirst) {
  CommCity& city = ReadyCard("青岛", true);
  city.m_bWritten = 1;
  city.m_Tac = "1A2B3C4D";
  // Leaves the result in the RESULT file without sending it. The next query has to deliver it as
  // 1311 before its own 1301, and then the file goes.
  city.ConfirmResult();
  ASSERT_TRUE(std::filesystem::exists(folder_ / "RESULT"));
  city.QueryCard("4");
  EXPECT_EQ(MessageNumbers(), (std::vector<std::string>{"1311", "1301"}));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "RESULT"));
  // The result went on a connection of its own, closed before the query.
  EXPECT_EQ(sim_.Connections(), 2);
}

TEST_F(CardMessagesTest, CardQueryIsRefusedWhileTheResultCannotBeDelivered) {
  CommCity& city = ReadyCard("青岛", true);
  city.ConfirmResult();
  sim_.Plan("1311", {"000000", Fault::Drop});
  EXPECT_EQ(Thrown([&] { city.QueryCard("4"); }), "网络暂时不可用");
  // No 1301 went out, and the file stays, so the result is still there for a later attempt.
  EXPECT_EQ(MessageNumbers(), std::vector<std::string>{"1311"});
  EXPECT_TRUE(std::filesystem::exists(folder_ / "RESULT"));
}

TEST_F(CardMessagesTest, RetryCityResendsFiveTimesFourAndAHalfSecondsApart) {
  auto& time = UseFakeTime();
  CommCity& city = ReadyCard("青岛", true);
  // Six refusals for each number are more than get used, so it is the limit of five resends that
  // ends the load, not a lack of planned answers. The five waits add up to 22.5 s, on the fake
  // clock only.
  sim_.Plan("1309", {"100013"}, 6);
  sim_.Plan("1317", {"100013"}, 6);
  EXPECT_EQ(Thrown([&] { city.DoLoad(); }), kRetryText);
  EXPECT_EQ(MessageNumbers(), (std::vector<std::string>{"1309", "1317", "1317", "1317", "1317", "1317"}));
  EXPECT_EQ(time.Sleeps(), std::vector<std::chrono::milliseconds>(5, 4500ms));
  EXPECT_EQ(city.m_bLoadGranted, 0);
  std::string path;
  // The report names the first message, 1309, although the last ones sent were 1317.
  EXPECT_EQ(ParseStored(ReadFirstLogRecord(path)).Field("text"),
            "strMsg = (1309) NetWorkError = (100013) DllVer:(2.0.1.7)PosVer = 1304");
}

TEST_F(CardMessagesTest, RetryCityIsGrantedAfterHeadOnlyRetryAnswersAndBrokenExchanges) {
  auto& time = UseFakeTime();
  CommCity& city = ReadyCard("台州", true);
  // The planned answers cover the load and two resends. The third resend has no plan left and is
  // granted, which makes four messages and three waits.
  sim_.Plan("1309", {"100013", Fault::HeadOnly});
  sim_.Plan("1317", {"000000", Fault::Drop});
  sim_.Plan("1317", {"100013"});
  city.DoLoad();
  EXPECT_EQ(MessageNumbers(), (std::vector<std::string>{"1309", "1317", "1317", "1317"}));
  EXPECT_EQ(time.Sleeps().size(), 3u);
  EXPECT_EQ(city.m_bLoadGranted, 1);
  EXPECT_EQ(city.m_LoadData, sim_.Content().loadData);
  // Only the broken exchange left no trace; retry answers are not reported.
  EXPECT_TRUE(LogFiles().empty());
}

TEST_F(CardMessagesTest, CityThatDoesNotRetryIsNotHeldToTheResentLoad) {
  // Too wide for the version field of a resent load. This city sends none, so its load must go
  // through all the same.
  g_strDllVer = std::string(24, '1');
  ReadyCard("厦门", true).DoLoad();
  EXPECT_EQ(MessageNumbers(), std::vector<std::string>{"1309"});
}

TEST_F(CardMessagesTest, CitiesThatDoNotRetryMakeOneAttempt) {
  auto& time = UseFakeTime();
  for (const char* name : {"厦门", "宁波", "南昌", "深圳"}) {
    SCOPED_TRACE(name);
    // The front-end keeps its requests across the loop; without this the second city would show
    // two numbers.
    sim_.ClearRequests();
    CommCity& city = ReadyCard(name, true);
    sim_.Plan("1309", {"100013"});
    EXPECT_EQ(Thrown([&] { city.DoLoad(); }), kRetryText);
    EXPECT_EQ(MessageNumbers(), std::vector<std::string>{"1309"});
  }
  EXPECT_TRUE(time.Sleeps().empty());
}

TEST_F(CardMessagesTest, RetryCityWaitsFiveSecondsForAReplyOthersTheTimeOut) {
  auto& time = UseFakeTime();
  sim_.Plan("1309", {"000000", Fault::Stall});
  ReadyCard("重庆", true);
  // DoLoad waits until the fake clock moves, so it needs a thread of its own while the test moves
  // the time.
  auto load = std::async(std::launch::async, [] { g_CurrentCity->DoLoad(); });
  ASSERT_TRUE(sim_.WaitForRequests(1, 10s));
  // The clock may move only once the waiting code has read it. Otherwise the 5.1 s could pass
  // before the wait begins and would not count towards it.
  ASSERT_TRUE(time.WaitUntilPolled());
  time.Advance(5100ms);
  ASSERT_TRUE(sim_.WaitForRequests(2, 10s));
  ASSERT_EQ(load.wait_for(10s), std::future_status::ready);
  load.get();
  EXPECT_EQ(MessageNumbers(), (std::vector<std::string>{"1309", "1317"}));
  sim_.ReleaseStalls();

  sim_.ClearRequests();
  sim_.Plan("1309", {"000000", Fault::Stall});
  ReadyCard("厦门", true);
  // Thrown runs inside the thread, so the future delivers the error text instead of rethrowing.
  auto single = std::async(std::launch::async, [] { return Thrown([] { g_CurrentCity->DoLoad(); }); });
  ASSERT_TRUE(sim_.WaitForRequests(1, 10s));
  ASSERT_TRUE(time.WaitUntilPolled());
  time.Advance(5100ms);
  // It saw the clock at 5.1 s and waits on.
  ASSERT_TRUE(time.WaitUntilPolled());
  EXPECT_EQ(single.wait_for(0s), std::future_status::timeout);
  // Together with the 5.1 s this makes 20.1 s, which must be past the ordinary time-out.
  time.Advance(15000ms);
  ASSERT_EQ(single.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(single.get(), "接收消息超时");
}

TEST_F(CardMessagesTest, ValuesTooWideForTheirFieldsAreRefusedBeforeAnythingIsSent) {
  struct Row {
    const char* name;
    std::function<void(CommCity&)> run;
    // The default city makes a single attempt, so its rows are stopped without any rule about
    // resent loads.
    const char* city = "宁波";
  } rows[] = {
      {"amount of a million yuan", [](CommCity& c) { c.RequestLoad(1000000.0); }},
      {"order id of 21 characters",
       [](CommCity& c) {
         c.m_Action = "8";
         c.m_BuOrderID = std::string(21, '9');
         c.PreLoadCheck();
       }},
      {"order flag of 21 characters",
       [](CommCity& c) {
         c.m_Action = "8";
         c.m_BuOrderFlagID = std::string(21, 'F');
         c.DoLoad();
       }},
      {"card number of 21 characters",
       [](CommCity& c) {
         c.m_CardNo += "0";
         c.QueryCard("4");
       }},
      {"version text of 21 characters in the resent load",
       [](CommCity& c) {
         // Needs a city that retries: the resent load's fields are checked before the first load
         // goes out, so not even a 1309 may be seen.
         g_strDllVer = std::string(21, '1');
         c.DoLoad();
       },
       "青岛"},
      {"initialise answer cut short",
       [](CommCity& c) {
         // One character too few is refused just like a value that is too wide.
         c.m_InitReply.pop_back();
         c.DoLoad();
       }},
      {"terminal without a version",
       [](CommCity& c) {
         // The first source gives the version, the second the type. An empty version must stop the
         // message.
         SetTerminalIdentitySource([] { return std::string(); }, [] { return std::string("4"); });
         c.PreLoadCheck();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CommCity& city = ReadyCard(row.city, true);
    EXPECT_EQ(Thrown([&] { row.run(city); }), kWidthText);
    EXPECT_TRUE(sim_.Requests().empty());
    // Both settings are global and outlive the row; a wide version or an empty identity would
    // spoil the rows after it.
    g_strDllVer = city_test::kDllVer;
    SetTerminalIdentitySource([] { return city_test::kPosVer; }, [] { return city_test::kPosType; });
  }
}

}  // namespace
