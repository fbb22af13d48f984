// The list queries through HttpInterface against the simulated application
// server: forms, echo checks, paging keys and the conversions of the fields.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "AccountServerFixture.h"
#include "protocol/ListRequests.h"

namespace {

using account_test::AccountServerTest;
using account_test::Local;
using account_test::Outcome;
using account_test::Phone;
using sim::AppFault;
using sim::AppServerSim;

std::string Unsigned(const std::string& body) { return body.substr(0, body.rfind("&verifystring=")); }
std::string Signature(const std::string& body) { return body.substr(body.rfind("&verifystring=") + 14); }

sim::SimListRecord PayLife(const std::string& orderid, const std::string& payamount) {
  sim::SimListRecord record = {{"orderid", orderid}};
  if (!payamount.empty()) record.emplace_back("payamount", payamount);
  return record;
}

class ListRequestsTest : public AccountServerTest {
 protected:
  ListRequestsTest() { LogIn(); }
};

TEST_F(ListRequestsTest, BillPaymentsFillKeysFromOneAndLeaveHigherKeys) {
  sim::SimListRecord full = {{"orderid", "B1"},
                             {"payamount", "2050"},
                             {"paymoney", "100000"},
                             {"balance", "-35"},
                             {"typename", AppServerSim::EncodeText("水费")},
                             {"areaname", AppServerSim::EncodeText("杭州")},
                             {"customername", AppServerSim::EncodeText("王五")},
                             {"billkey", "K%41"},
                             {"companyname", AppServerSim::EncodeText("自来水公司")},
                             {"ordertime", "20240102030405"},
                             {"acctdate", "20240102"},
                             {"type", AppServerSim::EncodeText("缴费")},
                             {"orderstates", AppServerSim::EncodeText("成功")},
                             {"errorcode", "E1"}};
  service_->SetList("SHJFOS", {full, PayLife("B2", ""), PayLife("B3", "abc")});
  std::map<int, tagPaymentLife> list;
  list[4].orderid = "left 4";
  list[5].orderid = "left 5";
  HttpInterface().QueryPayLifeCardList("20240101", "20240131", list);

  EXPECT_EQ(Unsigned(LastBody()), "requestype=SHJFOS&mchnitid=411101101000039&userid=U0001&password=" +
                                      Hash("secret-1") + "&startdate=20240101&enddate=20240131");
  EXPECT_TRUE(server_->Problems().empty());
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.count(0), 0u);
  const tagPaymentLife& first = list[1];
  EXPECT_EQ(first.orderid, "B1");
  EXPECT_EQ(first.payamount, "20.50");
  EXPECT_EQ(first.paymoney, "1000.00");
  EXPECT_EQ(first.balance, "-0.35");
  EXPECT_EQ(first.typename_, "水费");
  EXPECT_EQ(first.areaname, "杭州");
  EXPECT_EQ(first.customername, "王五");
  EXPECT_EQ(first.billkey, "K%41");  // taken as it stands
  EXPECT_EQ(first.companyname, "自来水公司");
  EXPECT_EQ(first.ordertime, "20240102030405");
  EXPECT_EQ(first.acctdate, "20240102");
  EXPECT_EQ(first.type, "缴费");
  EXPECT_EQ(first.orderstates, "成功");
  EXPECT_EQ(first.errorcode, "E1");
  EXPECT_EQ(list[2].orderid, "B2");
  EXPECT_EQ(list[2].payamount, "0.00");
  EXPECT_EQ(list[2].typename_, "");
  EXPECT_EQ(list[3].payamount, "0.00");
  EXPECT_EQ(list[4].orderid, "left 4");
  EXPECT_EQ(list[5].orderid, "left 5");
}

TEST_F(ListRequestsTest, ReadsOnlyTheListElementsAmongOthers) {
  service_->SetListXml("SHJFOS",
                       "<orderlist><orderid>A</orderid></orderlist><note>x</note>"
                       "<orderlist><orderid>B</orderid></orderlist><orderlists><orderid>C</orderid></orderlists>"
                       "<orderlist><orderid>D</orderid></orderlist>");
  std::map<int, tagPaymentLife> list;
  HttpInterface().QueryPayLifeCardList("20240101", "20240131", list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].orderid, "A");
  EXPECT_EQ(list[2].orderid, "B");
  EXPECT_EQ(list[3].orderid, "D");
}

TEST_F(ListRequestsTest, LeavesTheMapAsItWasWhenTheReplyFails) {
  service_->SetList("SHJFOS", {PayLife("N1", "1"), PayLife("N2", "2")});
  const struct {
    const char* name;
    AppFault fault;
    const char* value;
    std::string outcome;
  } cases[] = {
      {"echo of another code", AppFault::WrongEcho, "SHJFO", Local("本地签名验证失败")},
      {"echo with a trailing blank", AppFault::WrongEcho, "SHJFOS ", Local("本地签名验证失败")},
      {"list cut before its end", AppFault::CutXml, "", Local("网络通信失败")},
      {"connection cut in the body", AppFault::CutConnection, "", Local("网络通信失败")},
      {"error code", AppFault::ErrorCode, "000014", Phone("起始日期大于结束日期")},
      {"HTML error page", AppFault::HtmlPage, "", Local("服务器异常")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->SetFault(c.fault, c.value);
    std::map<int, tagPaymentLife> list;
    list[1].orderid = "mine";
    EXPECT_EQ(Outcome([&] { HttpInterface().QueryPayLifeCardList("20240101", "20240131", list); }), c.outcome);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[1].orderid, "mine");
  }
}

TEST_F(ListRequestsTest, AcceptsListRepliesWhateverTheirTypeOrSignature) {
  // A list reply carries no signature; a wrong one is not looked at either.
  service_->SetListXml("SHJFOS", "<orderlist><orderid>S1</orderid><payamount>5</payamount></orderlist>"
                                 "<verifystring>00000000000000000000000000000000</verifystring>");
  for (const AppFault fault : {AppFault::None, AppFault::WrongType, AppFault::ServerErrorStatus}) {
    server_->SetFault(fault, "other");
    std::map<int, tagPaymentLife> list;
    EXPECT_EQ(Outcome([&] { HttpInterface().QueryPayLifeCardList("20240101", "20240131", list); }), "returned");
    EXPECT_EQ(list[1].payamount, "0.05");
  }
}

TEST_F(ListRequestsTest, UnfinishedTopUpsSignNeitherDatesNorTheEmptyFields) {
  service_->SetList("BCZOS", {{{"orderid", "O1"},
                               {"cardno", "3101"},
                               {"cardmianhao", "M-01"},
                               {"yktid", "07"},
                               {"cityid", "1755"},
                               {"posid", "P1"},
                               {"cityname", AppServerSim::EncodeText("深圳")},
                               {"orderflagid", "2"},
                               {"orderflagname", AppServerSim::EncodeText("待写卡")},
                               {"amt", "5000"},
                               {"ordertime", "20240105"}}});
  std::map<int, tagBuCZResponse> first;
  HttpInterface().QueryBuCZ("20240101", "20240131", first);
  std::map<int, tagBuCZResponse> second;
  HttpInterface().QueryBuCZ("20230101", "20230601", second);

  const auto requests = server_->Requests();
  const std::string a = requests[requests.size() - 2].body;
  const std::string b = requests.back().body;
  EXPECT_EQ(Unsigned(a), "requestype=BCZOS&mchnitid=411101101000039&userid=U0001&password=" + Hash("secret-1") +
                             "&startdate=20240101&enddate=20240131&posid=&cardno=");
  EXPECT_EQ(Signature(a), Signature(b));
  EXPECT_TRUE(server_->Problems().empty());
  const tagBuCZResponse& order = first[1];
  EXPECT_EQ(order.orderid, "O1");
  EXPECT_EQ(order.cardno, "3101");
  EXPECT_EQ(order.cardmianhao, "M-01");
  EXPECT_EQ(order.yktid, "07");
  EXPECT_EQ(order.cityid, "1755");
  EXPECT_EQ(order.posid, "P1");
  EXPECT_EQ(order.cityname, "深圳");
  EXPECT_EQ(order.orderflagid, "2");
  EXPECT_EQ(order.orderflagname, "待写卡");
  EXPECT_EQ(order.amt, "50.00");
  EXPECT_EQ(order.ordertime, "20240105");
}

TEST_F(ListRequestsTest, CardTradesUseAndCheckTheCallersCode) {
  const sim::SimListRecord trade = {{"orderid", "T1"},
                                    {"yktname", AppServerSim::EncodeText("深圳通")},
                                    {"cardno", "3101"},
                                    {"amt", "5000"},
                                    {"senddate", "20240106"},
                                    {"orderstates", AppServerSim::EncodeText("已完成")}};
  service_->SetList("XFOS", {trade});
  service_->SetList("CZOS", {trade, trade});
  std::map<int, tagCardTradeList> spending;
  HttpInterface().QueryCardList("XFOS", "20240101", "20240131", spending);
  EXPECT_EQ(Unsigned(LastBody()), "requestype=XFOS&mchnitid=411101101000039&userid=U0001&password=" +
                                      Hash("secret-1") + "&startdate=20240101&enddate=20240131");
  ASSERT_EQ(spending.size(), 1u);
  EXPECT_EQ(spending[1].orderid, "T1");
  EXPECT_EQ(spending[1].yktname, "深圳通");
  EXPECT_EQ(spending[1].cardno, "3101");
  EXPECT_EQ(spending[1].amt, "50.00");
  EXPECT_EQ(spending[1].senddate, "20240106");
  EXPECT_EQ(spending[1].orderstates, "已完成");

  std::map<int, tagCardTradeList> recharges;
  HttpInterface().QueryCardList("CZOS", "20240101", "20240131", recharges);
  EXPECT_EQ(recharges.size(), 2u);
  EXPECT_TRUE(server_->Problems().empty());

  server_->SetFault(AppFault::WrongEcho, "CZOS");
  std::map<int, tagCardTradeList> checked;
  EXPECT_EQ(Outcome([&] { HttpInterface().QueryCardList("XFOS", "20240101", "20240131", checked); }),
            Local("本地签名验证失败"));
  EXPECT_TRUE(checked.empty());
  EXPECT_EQ(Outcome([&] { HttpInterface().QueryCardList("XF&OS", "20240101", "20240131", checked); }),
            Local("命令解析错误"));
}

TEST_F(ListRequestsTest, PointsGiveTheTotalAndTheirRecords) {
  service_->SetTotalPoint("1200");
  service_->SetList("JFSE", {{{"orderid", "J1"},
                              {"posid", "P1"},
                              {"pointvalue", "300"},
                              {"pointtxn", AppServerSim::EncodeText("充值奖励")},
                              {"applytime", "20240107"}},
                             {{"orderid", "J2"}}});
  std::string total = "old";
  std::map<int, tagPointValue> list;
  HttpInterface().QueryPointValueList(total, list);
  EXPECT_EQ(Unsigned(LastBody()),
            "requestype=JFSE&mchnitid=411101101000039&userid=U0001&password=" + Hash("secret-1"));
  EXPECT_EQ(total, "1200");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].orderid, "J1");
  EXPECT_EQ(list[1].posid, "P1");
  EXPECT_EQ(list[1].pointvalue, "300");
  EXPECT_EQ(list[1].pointtxn, "充值奖励");
  EXPECT_EQ(list[1].applytime, "20240107");
  EXPECT_EQ(list[2].orderid, "J2");

  service_->SetTotalPoint(std::nullopt);
  service_->SetListXml("JFSE", "");
  std::map<int, tagPointValue> kept{{1, {"mine", "", "", "", ""}}};
  HttpInterface().QueryPointValueList(total, kept);
  EXPECT_EQ(total, "");
  EXPECT_EQ(kept[1].orderid, "mine");
}

TEST(ListRequestsAnonymous, SendEmptyCredentialsBeforeAnyLogin) {
  testing_support::TestAppFolder folder;
  const auto settings = platform::OperatorSettings::Load(folder / "operator.xml");
  LoadProtocolSettings(settings);
  LoadAppServerScheme(settings);
  sim::AppServerSim server(settings);
  sim::AccountServiceSim service(server);
  g_strAppPort = std::to_string(server.Port()) + "/";
  std::map<int, tagCardTradeList> list;
  EXPECT_EQ(Outcome([&] { HttpInterface().QueryCardList("CZOS", "20240101", "20240131", list); }),
            Phone("用户名或密码错误"));
  EXPECT_EQ(Unsigned(server.Requests().at(0).body),
            "requestype=CZOS&mchnitid=411101101000039&userid=&password=&startdate=20240101&enddate=20240131");
  EXPECT_TRUE(server.Problems().empty());
}

TEST(CentsToYuan, ReadsTheTextAsTheCLibraryDoes) {
  const struct {
    const char* cents;
    const char* byTenThousand;
    const char* byHundred;
  } cases[] = {
      {"2050", "20.50", "20.50"}, {"", "0.00", "0.00"},          {"abc", "0.00", "0.00"},
      {"  7", "0.07", "0.07"},    {"12abc", "0.12", "0.12"},     {"-199", "-1.99", "-1.99"},
      {"1e3", "10.00", "10.00"},  {"0x10", "0.16", "0.16"},      {"99999999999", "999999999.99", "999999999.99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cents);
    EXPECT_EQ(CentsToYuanByTenThousand(c.cents), c.byTenThousand);
    EXPECT_EQ(CentsToYuanByHundred(c.cents), c.byHundred);
  }
}

}  // namespace
