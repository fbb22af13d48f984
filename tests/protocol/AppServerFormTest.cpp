/*
 * Checks the text that AppServerForm builds for a request: the code, the merchant id, the added
 * fields and the closing verifystring. Each test adds fields and compares Body() with fixed text.
 * The merchant id and key come from the protocol settings, which the fixture loads and one test
 * switches.
 */
#include <gtest/gtest.h>

#include "protocol/AppServerForm.h"
#include "protocol/ProtocolSettings.h"
#include "support/TestAppFolder.h"

namespace {

// The digests below were computed apart from this code, from the sample
// operator settings' merchant ids and keys.
class AppServerFormTest : public ::testing::Test {
 protected:
  // folder_ is constructed before this body runs, so the settings find their application folder.
  AppServerFormTest() { LoadProtocolSettings(); }
  testing_support::TestAppFolder folder_;
};

TEST_F(AppServerFormTest, JoinsCodeMerchantFieldsAndSignature) {
  AppServerForm form("UTLG");
  form.Add("loginname", "shop01").Add("password", "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(form.Body(),
            "requestype=UTLG&mchnitid=411101101000039&loginname=shop01"
            "&password=0123456789abcdef0123456789abcdef&verifystring=73c42910ea87104b511827be6fad6c8b");
}

TEST_F(AppServerFormTest, PutsALeadingFieldBeforeTheMerchantButSignsItAfter) {
  AppServerForm form("SMMC");
  // Gives the same body as GetSMSpwd for this number.
  form.AddBeforeMerchant("tradetype", "1").Add("mobiltel", "13800138000");
  EXPECT_EQ(form.Body(),
            "requestype=SMMC&tradetype=1&mchnitid=411101101000039&mobiltel=13800138000"
            "&verifystring=7fd0ca2adbb5ef1006e2d8ff1dbb556a");
}

TEST_F(AppServerFormTest, SignsWithTheSetInForceWhenTheBodyIsBuiltAndLeavesUnsignedValuesOut) {
  AppServerForm form("URGT");
  // The false on address keeps its value out of the signature, though the field is still sent.
  form.Add("email", "a@b.cn").Add("username", "%25E4%25B8%25AD").Add("address", "%25E8%25B7%25AF", false);
  ApplyTestSet();
  EXPECT_EQ(form.Body(),
            "requestype=URGT&mchnitid=411101001000006&email=a@b.cn&username=%25E4%25B8%25AD"
            "&address=%25E8%25B7%25AF&verifystring=0ebffb7cc74c776ced7dbb64f193f1b6");
  ApplyReleaseSet();
  // The same form now shows the release merchant, so Body() works the text out anew at each call.
  EXPECT_NE(form.Body().find("&mchnitid=411101101000039&"), std::string::npos);
}

}  // namespace
