// Whole exchanges with the simulated application server, the login as the
// vehicle: the form frame, the POST and the reply checks together.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "AppServerTestFixture.h"
#include "protocol/AppServerForm.h"
#include "protocol/AppServerReply.h"
#include "terminal/CommonFunc.h"

namespace {

using protocol_test::AppServerTest;
using protocol_test::Local;
using protocol_test::Outcome;
using protocol_test::Phone;
using sim::AppFault;

// The login exchange as the account requests make it.
std::map<std::string, std::string> Login(const std::string& loginName, const std::string& password) {
  AppServerForm form("UTLG");
  // The password goes in as its double MD5, the same value that the account requests send.
  form.Add("loginname", loginName).Add("password", DoubleMD5Hex(password));
  const AppServerReply reply = PostAppServerForm(kIndividualManagerAction, form);
  // The backcode comes first, so an error code from the server wins over a wrong type, echo or
  // signature. The returned code is needed again for the signature check.
  const std::string backcode = reply.CheckBackcode();
  reply.CheckTypeAndEcho("appUserLoginBack", "UTLG");
  std::map<std::string, std::string> values;
  // Value() gives an empty string for an element that is absent, so the map always has these five
  // keys.
  for (const char* name : {"userid", "posid", "nfcid", "username", "cityid"}) values[name] = reply.Value(name);
  // The three ids must be passed in this order. The user name and city id are read from the reply
  // but take no part in the signature.
  reply.CheckSignature("UTLG", backcode, {values["userid"], values["posid"], values["nfcid"]});
  return values;
}

class AppServerExchangeTest : public AppServerTest {};

TEST_F(AppServerExchangeTest, LogsInThroughTheWholeFrame) {
  const auto values = Login("shop01", "secret-1");
  EXPECT_EQ(values.at("userid"), "U0001");
  EXPECT_EQ(values.at("posid"), "P0001");
  EXPECT_EQ(values.at("cityid"), "3310");
  // "张三" as the server sends it: percent-encoded UTF-8.
  EXPECT_EQ(values.at("username"), "%E5%BC%A0%E4%B8%89");
  EXPECT_TRUE(sim_->Problems().empty());
}

TEST_F(AppServerExchangeTest, TestSetFormsAreAcceptedAndTheirRepliesVerified) {
  // Switches the merchant set before the form is built, so this exchange covers signing and
  // checking with the test set.
  ApplyTestSet();
  EXPECT_EQ(Outcome([] { Login("shop01", "secret-1"); }), "returned");
  EXPECT_TRUE(sim_->Problems().empty());
}

TEST_F(AppServerExchangeTest, TurnsEachFaultOfTheServerIntoItsError) {
  const std::string signatureError = Local("本地签名验证失败");
  const std::string networkError = Local("网络通信失败");
  // A server error status alone does not fail the exchange, because the reply body decides. A
  // complete HTML page is told apart from one cut short: the first gives the server error, the
  // second counts as a network failure, as does an empty backcode.
  const struct {
    AppFault fault;
    const char* value;
    std::string outcome;
  } cases[] = {
      {AppFault::None, "", "returned"},
      {AppFault::ServerErrorStatus, "", "returned"},
      {AppFault::ErrorCode, "000024", Phone("当前的客户端版本过低,请下载安装最新的客户端")},
      {AppFault::ErrorCode, "999999", Phone("未知错误，错误码999999")},
      {AppFault::ErrorCode, "", networkError},
      {AppFault::WrongType, "appUserLoginBack ", signatureError},
      {AppFault::WrongType, "appRegistBack", signatureError},
      {AppFault::WrongEcho, "URGT", signatureError},
      {AppFault::BadSignature, "", signatureError},
      {AppFault::HtmlPage, "", Local("服务器异常")},
      {AppFault::CutHtmlPage, "", networkError},
      {AppFault::MinusOne, "", networkError},
      {AppFault::CutXml, "", networkError},
      {AppFault::CutConnection, "", networkError},
  };
  for (const auto& c : cases) {
    // Several rows share a fault, so the trace needs the value as well as the number of the fault.
    SCOPED_TRACE(std::string("fault ") + std::to_string(static_cast<int>(c.fault)) + " " + c.value);
    sim_->SetFault(c.fault, c.value);
    EXPECT_EQ(Outcome([] { Login("shop01", "secret-1"); }), c.outcome);
  }
  // The faults touch just the replies; the forms that were sent must still be correct in each row.
  EXPECT_TRUE(sim_->Problems().empty());
}

TEST_F(AppServerExchangeTest, AWrongPasswordIsTheServersError) {
  // No fault is set here: the simulated server itself compares the password hash and answers with
  // an error code, hence Phone and not Local.
  EXPECT_EQ(Outcome([] { Login("shop01", "secret-2"); }), Phone("用户名或密码错误"));
}

TEST_F(AppServerExchangeTest, AStalledServerEndsInANetworkFailure) {
  // Short limits are set before the request, so that the stalled exchange gives up soon instead of
  // holding up the test run.
  SetHttpPostTimeouts({std::chrono::milliseconds(1000), std::chrono::seconds(1), 1024});
  sim_->SetFault(AppFault::Stall);
  EXPECT_EQ(Outcome([] { Login("shop01", "secret-1"); }), Local("网络通信失败"));
}

TEST_F(AppServerExchangeTest, AnAddressThatCannotBeSplitEndsInANetworkFailure) {
  // Port 99999 is above 65535, the highest possible, so splitting the address fails before a
  // connection is tried.
  g_strAppPort = "99999/";
  // Capturing has to begin before the call, as the message is printed during the exchange.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Outcome([] { Login("shop01", "secret-1"); }), Local("网络通信失败"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error:WinHttpCrackUrl failed!\n");
  // Confirms that the exchange ended before it reached the server.
  EXPECT_TRUE(sim_->Requests().empty());
}

}  // namespace
