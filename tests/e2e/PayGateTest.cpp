// The bank payment between the preparation of a load and the load: the
// payment-gate address from the library, the payment on the simulated bank
// page, and the bill state the library reads back.
#include <gtest/gtest.h>

#include <string>

#include "E2eFixture.h"
#include "sim/bank/BankCustomer.h"

namespace e2e {
namespace {

class PayGate : public TerminalFixture {};

TEST_F(PayGate, OrderIsUnpaidUntilTheBankPageTakesThePayment) {
  ASSERT_EQ(Call("Login", {E2eWorld::kLoginName, E2eWorld::kPassword}).Value(), E2eWorld::kUserid);
  ASSERT_EQ(Call("ChangeCity", {"青岛"}).Outcome(), "returned");
  ASSERT_EQ(Call("GetPosID").Value(), E2eWorld::kTerminalId);

  const LibraryReply url = Call("Jump2Bank");
  ASSERT_EQ(url.Outcome(), "returned");
  // No amount was checked yet: the order id is empty and the amount 0. The
  // signature is openssl's MD5 of "411101101000039U00010123456789AB0266000-1532"
  // followed by the sample's first key.
  const std::string form = std::string("merid=411101101000039&orderid=&userid=") + E2eWorld::kUserid + "&posid=" +
                           E2eWorld::kTerminalId +
                           "&chargeamt=0&cityid=266000-1532&sign=f5c451780c9bcc784206dca5b6a48cbe";
  EXPECT_EQ(url.Value(), "http://127.0.0.1:" + std::to_string(world_->bank->Port()) +
                             "/proxyn/showPayGate.action?" + form);

  EXPECT_EQ(Call("queryBillStates").Outcome(), "MyRunTimeError:银行订单末支付！");
  const sim::WebPage paid = sim::BankCustomer::Pay(url.Value());
  EXPECT_EQ(paid.status, 200) << paid.body;
  const LibraryReply state = Call("queryBillStates");
  EXPECT_EQ(state.Outcome(), "returned");
  EXPECT_EQ(state.Value(), "1");

  EXPECT_EQ(world_->bank->Problems(), std::vector<std::string>{});
  EXPECT_EQ(world_->appServer->Problems(), std::vector<std::string>{});
  ASSERT_EQ(world_->appServer->Requests().size(), 3u);  // login, then the two bill-state queries
  EXPECT_EQ(world_->appServer->Requests()[2].body, form);
}

TEST_F(PayGate, ChosenCityNamesTheCardSystemOfTheOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"青岛", "266000-1532"}, {"深圳", "518000-1755"}, {"厦门", "361000-1592"}, {"北京", "-"}, {"", "-"}};
  for (const auto& [city, cityid] : cases) {
    ASSERT_EQ(Call("ChangeCity", {city}).Outcome(), "returned");
    const std::string url = Call("Jump2Bank").Value();
    EXPECT_NE(url.find(std::string("&cityid=") + cityid + "&sign="), std::string::npos) << city << ": " << url;
  }
}

}  // namespace
}  // namespace e2e
