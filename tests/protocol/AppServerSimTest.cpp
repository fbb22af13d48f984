// The simulated server itself: it must catch what is wrong in a form, or the
// exchange tests prove nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppServerTestFixture.h"
#include "protocol/AppServerReply.h"

namespace {

using protocol_test::AppServerTest;
using sim::AppFault;

class AppServerSimTest : public AppServerTest {
 protected:
  // Posts a hand-made login form of shop01 ("secret-1", hashed twice with
  // MD5) signed `signature`; returns the reply's backcode.
  std::string PostLogin(const std::string& merchant, const std::string& signature, bool swapFields = false) {
    const std::string hash = "d6a4e63fa5dc42103ed229f8caa0e51b";
    const std::string fields = swapFields ? "&password=" + hash + "&loginname=shop01" : "&loginname=shop01&password=" + hash;
    const std::string body = "requestype=UTLG&mchnitid=" + merchant + fields + "&verifystring=" + signature;
    return AppServerReply::Parse(HttpPost(BuildRequestUrl(kIndividualManagerAction), body)).Value("backcode");
  }
};

// Signatures of "UTLG" + merchant id + login name + password hash + key,
// worked out with python3's hashlib.
TEST_F(AppServerSimTest, AcceptsOnlyFormsWithTheRightFieldsMerchantAndSignature) {
  EXPECT_EQ(PostLogin("411101101000039", "1bf04d0aec9b7f1acba7712d54cc2881"), "000000");
  EXPECT_EQ(PostLogin("411101001000006", "5f034614797aee4b9813c8b6f9d35b88"), "000000");
  EXPECT_TRUE(sim_->Problems().empty());

  EXPECT_EQ(PostLogin("411101101000039", "493a6ab4987b2bd4d153de7a1638926e"), "000003");  // the other set's key
  EXPECT_EQ(PostLogin("411101101000040", "738d45964109255f6a582dab6b0ac84b"), "000001");  // unknown merchant
  EXPECT_EQ(PostLogin("411101101000039", "1bf04d0aec9b7f1acba7712d54cc2881", true), "000004");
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
  // Signatures worked out with python3's hashlib from the sample keys: the
  // request is signed order id first, the reply with the second key.
  const std::string form = "merid=411101101000039&orderid=20240101000000000001&userid=U0001&posid=P00000000001"
                           "&chargeamt=5000&cityid=266000-1532&sign=";
  auto post = [&](const std::string& body) {
    pugi::xml_document document;
    const std::string text = HttpPost(BuildRequestUrl(kQueryBillStatesAction), body);
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    const pugi::xml_node out = document.child("out");
    return std::string(out.child_value("messagecode")) + "|" + out.child_value("orderid") + "|" +
           out.child_value("orderstates") + "|" + out.child_value("sign");
  };
  EXPECT_EQ(post(form + "b85ca866a185d3aa078ba68fe020c9d9"),
            "000000|20240101000000000001|1000000002|d08d9a92863b451d2d6ab3729030ff6c");
  EXPECT_TRUE(sim_->Problems().empty());
  // Signed in the form's own order (merchant id first): refused.
  EXPECT_EQ(post(form + "061c0b8e4f0e883672382b9b7d7903c1"),
            "000003|20240101000000000001|1000000002|b77904e7312ceb99e125bc42ac24ae18");
  EXPECT_EQ(sim_->Problems(), std::vector<std::string>{"bill state: wrong sign"});
  sim_->SetFault(AppFault::BadSignature);
  const std::string spoilt = post(form + "b85ca866a185d3aa078ba68fe020c9d9");
  EXPECT_TRUE(spoilt.starts_with("000000|20240101000000000001|1000000002|")) << spoilt;
  EXPECT_NE(spoilt, "000000|20240101000000000001|1000000002|d08d9a92863b451d2d6ab3729030ff6c");
}

}  // namespace
