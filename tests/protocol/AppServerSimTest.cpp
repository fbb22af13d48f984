// The simulated server itself: it must catch what is wrong in a form, or the
// exchange tests prove nothing.
#include <gtest/gtest.h>

#include <string>

#include "AppServerTestFixture.h"
#include "protocol/AppServerReply.h"
#include "terminal/CommonFunc.h"

namespace {

using protocol_test::AppServerTest;
using sim::AppFault;

class AppServerSimTest : public AppServerTest {
 protected:
  // Posts a hand-made login form; returns the reply's backcode.
  std::string PostLogin(const std::string& merchant, const std::string& key, bool swapFields = false) {
    const std::string hash = DoubleMD5Hex("secret-1");
    const std::string signature = MD5Hex("UTLG" + merchant + "shop01" + hash + key);
    const std::string fields = swapFields ? "&password=" + hash + "&loginname=shop01" : "&loginname=shop01&password=" + hash;
    const std::string body = "requestype=UTLG&mchnitid=" + merchant + fields + "&verifystring=" + signature;
    return AppServerReply::Parse(HttpPost(BuildRequestUrl(kIndividualManagerAction), body)).Value("backcode");
  }
};

TEST_F(AppServerSimTest, AcceptsOnlyFormsWithTheRightFieldsMerchantAndSignature) {
  EXPECT_EQ(PostLogin("411101101000039", "qmvtzra"), "000000");
  EXPECT_EQ(PostLogin("411101001000006", "318462975"), "000000");
  EXPECT_TRUE(sim_->Problems().empty());

  EXPECT_EQ(PostLogin("411101101000039", "318462975"), "000003");  // the other set's key
  EXPECT_EQ(PostLogin("411101101000040", "qmvtzra"), "000001");    // unknown merchant
  EXPECT_EQ(PostLogin("411101101000039", "qmvtzra", true), "000004");
  EXPECT_EQ(sim_->Problems().size(), 3u);
}

TEST_F(AppServerSimTest, RefusesUnknownCodesAndActions) {
  const std::string reply = HttpPost(BuildRequestUrl(kIndividualManagerAction), "requestype=NOPE&mchnitid=1");
  EXPECT_EQ(AppServerReply::Parse(reply).Value("backcode"), "000004");
  HttpPost(BuildRequestUrl("other.action"), "");
  EXPECT_EQ(sim_->Problems().size(), 2u);
}

TEST_F(AppServerSimTest, AnswersTheBillStateSignedWithTheSecondKey) {
  sim_->SetOrderState("20240101000000000001", "1000000002");
  const std::string sign =
      MD5Hex(std::string("20240101000000000001") + "411101101000039" + "U0001" + "P00000000001" + "5000" + "266000-1532" +
             "qmvtzra");
  const std::string form = "merid=411101101000039&orderid=20240101000000000001&userid=U0001&posid=P00000000001"
                           "&chargeamt=5000&cityid=266000-1532&sign=" + sign;
  auto post = [&](const std::string& body) {
    pugi::xml_document document;
    const std::string text = HttpPost(BuildRequestUrl(kQueryBillStatesAction), body);
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    const pugi::xml_node out = document.child("out");
    return std::string(out.child_value("messagecode")) + "|" + out.child_value("orderstates") + "|" +
           (out.child_value("sign") ==
                    MD5Hex(std::string("411101101000039") + out.child_value("messagecode") + out.child_value("orderid") +
                           out.child_value("orderstates") + "hpkcwle")
                ? "signed"
                : "unsigned");
  };
  EXPECT_EQ(post(form), "000000|1000000002|signed");
  EXPECT_TRUE(sim_->Problems().empty());
  std::string badSign = form;
  badSign.back() = badSign.back() == '0' ? '1' : '0';
  EXPECT_EQ(post(badSign), "000003|1000000002|signed");
  sim_->SetFault(AppFault::BadSignature);
  EXPECT_EQ(post(form), "000000|1000000002|unsigned");
  EXPECT_EQ(sim_->Problems().size(), 1u);
}

}  // namespace
