/*
 * Checks how the library has an order paid online: it signs an order form, puts it into the
 * address of the bank page, and later sends the same form to the application server to ask whether
 * the order was paid. Both ends are simulators on local ports, which the library reaches through
 * global settings. The order itself lives in g_CurrentCity, so after a change of city its id and
 * amount must be set again. The simulated bank is built on the simulated application server, so a
 * payment at the page changes what the query answers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "city/CityLibrary.h"
#include "city/CommCity.h"
#include "platform/settings/OperatorSettings.h"
#include "protocol/AppServerTransport.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"
#include "sim/appserver/AppServerSim.h"
#include "sim/bank/BankCustomer.h"
#include "sim/bank/BankSim.h"
#include "support/TestAppFolder.h"

namespace {

// All three constants are part of each signature below, so changing one makes the expected signs
// wrong.
constexpr const char* kOrderId = "20240229000000000017";
constexpr const char* kUserid = "U0001";
constexpr const char* kPosid = "0123456789AB";

// The library's settings point at a simulated application server and bank
// page; the current card object is Qingdao's with a checked amount of 50
// yuan and its order id.
class PayGateTest : public ::testing::Test {
 protected:
  PayGateTest() : settings_(platform::OperatorSettings::Load(folder_ / "operator.xml")) {
    LoadProtocolSettings(settings_);
    LoadAppServerScheme(settings_);
    appServer_ = std::make_unique<sim::AppServerSim>(settings_);
    bank_ = std::make_unique<sim::BankSim>(*appServer_, settings_);
    g_strSvrIP = "127.0.0.1";
    g_strAppPort = std::to_string(appServer_->Port()) + "/";
    g_strPayPort = std::to_string(bank_->Port()) + "/";
    SetUserIdentity(kUserid);
    g_strPosid = kPosid;
    Order("青岛", "00005000");
  }

  CommCity& Order(const std::string& city, const std::string& amount) {
    // The city is changed first, because the order id and amount must land on the object that is
    // current afterwards. The amount is eight digits in hundredths of a yuan: 00005000 is 50 yuan.
    HttpInterface().ChangeCity(city);
    g_CurrentCity->m_OrderID = kOrderId;
    g_CurrentCity->m_Amt = amount;
    return *g_CurrentCity;
  }

  // The order form the library sends, with `sign` worked out outside the
  // code (python3's hashlib): MD5 of order id, merchant id, user id, posid,
  // amount, city id and the first key, the order id first.
  std::string ExpectedForm(const std::string& set, const std::string& chargeamt, const std::string& cityid,
                           const std::string& sign) const {
    return "merid=" + settings_.GetOr("Mchnitid" + set, "") + "&orderid=" + kOrderId + "&userid=" + kUserid +
           "&posid=" + kPosid + "&chargeamt=" + chargeamt + "&cityid=" + cityid + "&sign=" + sign;
  }

  std::string GateAddress() const {
    CString url;
    HttpInterface().Jump2Bank(url);
    return url;
  }

  // "returned:1", "returned:0", or the exception's class and text.
  static std::string BillState() {
    try {
      CString unused;
      // Only MyRunTimeError is turned into text; another exception escapes from here and fails the
      // test.
      return std::string("returned:") + (HttpInterface().queryBillStates(unused) ? "1" : "0");
    } catch (const MyRunTimeError& error) {
      return std::string("MyRunTimeError:") + error.what();
    }
  }

  // The order of these members matters. settings_ is loaded from a path in folder_, and bank_ is
  // built on appServer_, so it comes after it and is destroyed before it.
  testing_support::TestAppFolder folder_;
  platform::OperatorSettings settings_;
  std::unique_ptr<sim::AppServerSim> appServer_;
  std::unique_ptr<sim::BankSim> bank_;
};

TEST_F(PayGateTest, FormCarriesTheOrderSignedWithTheOrderIdFirst) {
  struct Case {
    const char* city;
    const char* amount;
    const char* chargeamt;
    const char* cityid;
    const char* sign;
  };
  const Case cases[] = {
      // 50 yuan loses its leading zeros
      {"青岛", "00005000", "5000", "266000-1532", "0a5e78c6879f704d258af4ed5f992700"},
      {"深圳", "00000001", "1", "518000-1755", "546c8a21b082fe7faeb25514a80904a9"},
      {"自贡", "00100000", "100000", "643000-1813", "3c09fb0f2942d2040d51bd30cc5e7af9"},
      {"北京", "00002000", "2000", "-", "844263a5173abd2c38507c45a6daa590"},  // no card procedures of its own
  };
  const std::string gate = "http://127.0.0.1:" + std::to_string(bank_->Port()) + "/proxyn/showPayGate.action?";
  for (const Case& c : cases) {
    // The form for the query and the one in the gate address must be the same signed text. Only
    // leading zeros go from the amount: 00100000 becomes 100000.
    const CommCity& city = Order(c.city, c.amount);
    EXPECT_EQ(city.QueryBillStates(), ExpectedForm("Release", c.chargeamt, c.cityid, c.sign)) << c.city;
    EXPECT_EQ(GateAddress(), gate + ExpectedForm("Release", c.chargeamt, c.cityid, c.sign)) << c.city;
  }
  // The test set signs with its own merchant id and key.
  HttpInterface().StrTest();
  EXPECT_EQ(Order("青岛", "00005000").QueryBillStates(),
            ExpectedForm("Test", "5000", "266000-1532", "fabb60daf4b1e60e29a99d1a4d890ea4"));
  // The choice made by StrTest outlives the temporary HttpInterface, so the release set has to be
  // chosen again; otherwise later tests would get the test merchant's form.
  HttpInterface().StrRelease();
}

TEST_F(PayGateTest, GateSchemeFollowsTheHost) {
  struct Case {
    const char* host;
    const char* appServerScheme;
    const char* start;
  };
  const Case cases[] = {
      {"127.0.0.1", "http", "http://127.0.0.1:9998/proxyn/showPayGate.action?merid="},
      {"pay.example.com", "http", "https://pay.example.com:9998/proxyn/showPayGate.action?merid="},
      {"telecomm.local", "http", "https://telecomm.local:9998/"},  // "com" inside a word counts too
      // An operator who asked for TLS to the application server gets it at the gate too.
      {"10.1.2.3", "https", "https://10.1.2.3:9998/"},
  };
  // Addresses are only built here, not opened, so nothing needs to listen on this port.
  g_strPayPort = "9998/";
  for (const Case& c : cases) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next statement loads it.
    std::ofstream(folder_ / "scheme.xml") << "<operator><AppServerScheme>" << c.appServerScheme
                                          << "</AppServerScheme></operator>";
    LoadAppServerScheme(platform::OperatorSettings::Load(folder_ / "scheme.xml"));
    g_strSvrIP = c.host;
    EXPECT_TRUE(GateAddress().starts_with(c.start)) << GateAddress();
  }
  LoadAppServerScheme(settings_);
}

TEST_F(PayGateTest, BillStateReadsTheSignedReply) {
  struct Case {
    const char* name;
    std::function<void(sim::AppServerSim&)> setUp;
    const char* outcome;
  };
  // A reply that verifies is judged by its state: 1000000002 returns true, and another state or an
  // unpaid order throws. A message code, an HTML page or cut XML returns false, while -1 or a cut
  // connection throws the network error. False therefore does not mean unpaid: the message code
  // and cut XML rows have a paid order behind them.
  const std::vector<Case> cases = {
      {"paid", [](sim::AppServerSim& s) { s.SetOrderState(kOrderId, "1000000002"); }, "returned:1"},
      {"never paid", [](sim::AppServerSim&) {}, "MyRunTimeError:银行订单末支付！"},
      {"other state", [](sim::AppServerSim& s) { s.SetOrderState(kOrderId, "1000000003"); },
       "MyRunTimeError:银行订单末支付！"},
      {"bad sign", [](sim::AppServerSim& s) {
         // The order is set to paid, so the exception can come only from the signature.
         s.SetOrderState(kOrderId, "1000000002");
         s.SetFault(sim::AppFault::BadSignature);
       }, "MyRunTimeError:本地签名验证失败"},
      // A paid, signed reply of another order must not pay this one.
      {"other order", [](sim::AppServerSim& s) { s.SetFault(sim::AppFault::OtherOrder, "20240229000000000016"); },
       "MyRunTimeError:本地签名验证失败"},
      {"message code", [](sim::AppServerSim& s) {
         s.SetOrderState(kOrderId, "1000000002");
         s.SetFault(sim::AppFault::ErrorCode, "000005");
       }, "returned:0"},
      {"html page", [](sim::AppServerSim& s) { s.SetFault(sim::AppFault::HtmlPage); }, "returned:0"},
      {"cut xml", [](sim::AppServerSim& s) {
         s.SetOrderState(kOrderId, "1000000002");
         s.SetFault(sim::AppFault::CutXml);
       }, "returned:0"},
      {"-1", [](sim::AppServerSim& s) { s.SetFault(sim::AppFault::MinusOne); }, "MyRunTimeError:网络通信失败"},
      {"cut connection", [](sim::AppServerSim& s) { s.SetFault(sim::AppFault::CutConnection); },
       "MyRunTimeError:网络通信失败"},
  };
  for (const Case& c : cases) {
    // Each row gets its own server, which keeps faults and recorded requests apart. The new
    // g_strAppPort leads the library to it instead of to appServer_.
    auto appServer = std::make_unique<sim::AppServerSim>(settings_);
    g_strAppPort = std::to_string(appServer->Port()) + "/";
    c.setUp(*appServer);
    EXPECT_EQ(BillState(), c.outcome) << c.name;
    // Exactly one request is expected even after a cut connection, so the query is not repeated by
    // itself. The check is fatal because the lines below index the first request.
    ASSERT_EQ(appServer->Requests().size(), 1u) << c.name;
    EXPECT_EQ(appServer->Requests()[0].Path(), "/proxyn/queryBillStates.action");
    EXPECT_EQ(appServer->Requests()[0].body,
              ExpectedForm("Release", "5000", "266000-1532", "0a5e78c6879f704d258af4ed5f992700"))
        << c.name;
    EXPECT_EQ(appServer->Problems(), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(PayGateTest, BankPagePaysTheOrderItShows) {
  const sim::WebPage page = sim::BankCustomer::Open(GateAddress());
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(kOrderId), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("50.00"), std::string::npos) << page.body;
  EXPECT_EQ(BillState(), "MyRunTimeError:银行订单末支付！");  // shown, not yet paid

  const sim::WebPage paid = sim::BankCustomer::Pay(GateAddress());
  EXPECT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(bank_->Paid(), (std::map<std::string, std::string>{{kOrderId, "5000"}}));
  // The payment at the bank page reached the application server, so the query that threw a few
  // lines above now returns true.
  EXPECT_EQ(BillState(), "returned:1");
  EXPECT_EQ(bank_->Problems(), std::vector<std::string>{});
}

TEST_F(PayGateTest, BankPageRefusesAnAlteredOrder) {
  std::string url = GateAddress();
  // 15 is the length of "&chargeamt=5000" (1 + 9 + 1 + 4). The sign is still the one for 5000, so
  // it no longer fits the amount of 1.
  url.replace(url.find("&chargeamt=5000"), 15, "&chargeamt=1");
  EXPECT_EQ(sim::BankCustomer::Pay(url).status, 400);
  EXPECT_EQ(bank_->Problems(), std::vector<std::string>{"gate: wrong sign"});
  EXPECT_EQ(bank_->Paid(), (std::map<std::string, std::string>{}));
  EXPECT_EQ(BillState(), "MyRunTimeError:银行订单末支付！");
}

// The bank page checks the signature on its own: a gate address signed in
// the form's order (merchant id first) is refused, the right one is paid.
TEST_F(PayGateTest, BankPageChecksTheSignatureOfTheOrderIdFirst) {
  const std::string gate = "http://127.0.0.1:" + std::to_string(bank_->Port()) + "/proxyn/showPayGate.action?";
  // The fields are the same as in the good form further down and only the sign differs, so the
  // refusal can only be about the sign.
  const std::string formOrder = ExpectedForm("Release", "5000", "266000-1532", "95f5e239d9f299b9adcce5e6219b441f");
  EXPECT_EQ(sim::BankCustomer::Pay(gate + formOrder).status, 400);
  EXPECT_EQ(bank_->Problems(), std::vector<std::string>{"gate: wrong sign"});
  const std::string right = ExpectedForm("Release", "5000", "266000-1532", "0a5e78c6879f704d258af4ed5f992700");
  EXPECT_EQ(sim::BankCustomer::Pay(gate + right).status, 200);
  EXPECT_EQ(bank_->Paid(), (std::map<std::string, std::string>{{kOrderId, "5000"}}));
  // The single entry is left from the refused address; the accepted one added none.
  EXPECT_EQ(bank_->Problems(), std::vector<std::string>{"gate: wrong sign"});
}

}  // namespace
