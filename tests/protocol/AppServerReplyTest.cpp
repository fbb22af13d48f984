/*
 * Checks how AppServerReply parses a server reply and in which order it judges it, using reply
 * texts made in the tests, with no server involved. LoginReply builds a reply whose parts can be
 * spoilt one at a time, and CheckLogin runs the checks on it and turns the result into text. The
 * signature check depends on the release key, so the fixture loads the protocol settings first.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/AppServerReply.h"
#include "protocol/ProtocolSettings.h"
#include "support/TestAppFolder.h"
#include "terminal/MyRunTimeError.h"
#include "AppServerTestFixture.h"

namespace {

using protocol_test::Local;
using protocol_test::Outcome;
using protocol_test::Phone;

class AppServerReplyTest : public ::testing::Test {
 protected:
  // The key for CheckSignature comes from these settings; folder_ already exists when this body
  // runs.
  AppServerReplyTest() { LoadProtocolSettings(); }
  testing_support::TestAppFolder folder_;
};

// A login reply; its verifystring is right for backcode "000000" and the
// sample release key (computed apart from this code).
std::string LoginReply(const std::string& backcode = "000000", const std::string& type = "appUserLoginBack",
                       const std::string& echo = "UTLG",
                       const std::string& signature = "27ac632bf2137b6dceb355d0f0d145ba") {
  return "<?xml version=\"1.0\"?><cupMobile type=\"" + type + "\"><backcode>" + backcode + "</backcode><requestype>" +
         echo + "</requestype><userid>U0001</userid><posid>P0001</posid><nfcid>N0001</nfcid><verifystring>" +
         signature + "</verifystring></cupMobile>";
}

// The checks of a signed login reply, in their order.
std::string CheckLogin(const std::string& text) {
  // Parsing happens inside the guarded call, so the outcome is the same text whether Parse or a
  // later check throws.
  return Outcome([&] {
    const AppServerReply reply = AppServerReply::Parse(text);
    const std::string backcode = reply.CheckBackcode();
    reply.CheckTypeAndEcho("appUserLoginBack", "UTLG");
    reply.CheckSignature("UTLG", backcode, {reply.Value("userid"), reply.Value("posid"), reply.Value("nfcid")});
  });
}

TEST_F(AppServerReplyTest, ChecksInTheirOrder) {
  const std::string signatureError = Local("本地签名验证失败");
  // The second row spoils all four parts, yet the backcode decides the outcome. Success takes
  // exactly six zeros as text, so 00000 and 0000000 both fail although they equal zero as numbers.
  // The cut rows remove the 12 characters of </cupMobile>, or end right after the 11 of
  // </backcode>; the latter still holds a readable 000013 but counts as a network failure.
  const struct {
    const char* what;
    std::string text;
    std::string outcome;
  } cases[] = {
      {"a good reply", LoginReply(), "returned"},
      {"backcode first, before type, echo and signature", LoginReply("000013", "x", "y", "z"),
       Phone("用户名或密码错误")},
      {"five zeros are a failure", LoginReply("00000"), Phone("未知错误，错误码00000")},
      {"seven zeros are a failure", LoginReply("0000000"), Phone("未知错误，错误码0000000")},
      {"no backcode", "<cupMobile type=\"appUserLoginBack\"><requestype>UTLG</requestype></cupMobile>",
       Local("网络通信失败")},
      {"type with a trailing blank", LoginReply("000000", "appUserLoginBack "), signatureError},
      {"type missing", LoginReply("000000", ""), signatureError},
      {"echo of another code", LoginReply("000000", "appUserLoginBack", "UTLGX"), signatureError},
      {"signature wrong", LoginReply("000000", "appUserLoginBack", "UTLG", std::string(32, '0')), signatureError},
      {"signature in upper case", LoginReply("000000", "appUserLoginBack", "UTLG", "27AC632BF2137B6DCEB355D0F0D145BA"),
       signatureError},
      {"a well-formed HTML page", "<!DOCTYPE html><html><body><p>Internal error</p></body></html>",
       Local("服务器异常")},
      {"the same page cut off", "<!DOCTYPE html><html><body><p>Internal er", Local("网络通信失败")},
      {"no reply", "-1", Local("网络通信失败")},
      {"empty reply", "", Local("网络通信失败")},
      // A cut reply is never read, whatever its first part says.
      {"cut before its end tag", LoginReply().substr(0, LoginReply().size() - 12), Local("网络通信失败")},
      {"cut after an error code", LoginReply("000013").substr(0, LoginReply("000013").find("</backcode>") + 11), Local("网络通信失败")},
      {"trailing garbage", LoginReply() + "<", Local("网络通信失败")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckLogin(c.text), c.outcome);
  }
}

TEST_F(AppServerReplyTest, ReadsTheFirstTextOrCdataChildOfAnElement) {
  // Element a has text on both sides of a child and yields just the first piece, without "inner"
  // or "second". Element d holds no text of its own, so the text inside e is not taken for it.
  const AppServerReply reply = AppServerReply::Parse(
      "<cupMobile type=\"t\"><backcode><![CDATA[000000]]></backcode><a>first<b>inner</b>second</a><c/>"
      "<d><e>only an element</e></d></cupMobile>");
  EXPECT_EQ(reply.Value("backcode"), "000000");
  EXPECT_EQ(reply.Value("a"), "first");
  EXPECT_EQ(reply.Value("c"), "");
  EXPECT_EQ(reply.Value("d"), "");
  EXPECT_EQ(reply.Value("missing"), "");
  EXPECT_EQ(reply.Type(), "t");
  // Values are looked up under a cupMobile root; beneath another root the same element yields an
  // empty string.
  EXPECT_EQ(AppServerReply::Parse("<other><backcode>000000</backcode></other>").Value("backcode"), "");
}

TEST_F(AppServerReplyTest, DetectsTheEncodingFromTheFirstBytes) {
  const std::string ascii = "<cupMobile><backcode>000000</backcode></cupMobile>";
  // FF FE is the byte order mark of little-endian UTF-16.
  std::string utf16 = "\xFF\xFE";
  for (const char c : ascii) {
    utf16 += c;
    // Each ASCII character takes two bytes, low byte first, so < becomes 3C 00. The text now
    // contains zero bytes and has to be passed with its length, not as a C string.
    utf16 += '\0';
  }
  EXPECT_EQ(AppServerReply::Parse(utf16).Value("backcode"), "000000");
}

TEST_F(AppServerReplyTest, EchoOnlyCheckIgnoresTypeAndSignature) {
  const AppServerReply reply = AppServerReply::Parse(
      "<cupMobile type=\"anything\"><backcode>000000</backcode><requestype>SHJFOS</requestype>"
      "<verifystring>bad</verifystring></cupMobile>");
  EXPECT_EQ(Outcome([&] { reply.CheckEcho("SHJFOS"); }), "returned");
  // The given code is the start of the echo and still fails, so the comparison covers the whole
  // text.
  EXPECT_EQ(Outcome([&] { reply.CheckEcho("SHJFO"); }), Local("本地签名验证失败"));
}

TEST_F(AppServerReplyTest, RaiseReplyErrorPicksTheExceptionFromBackcodeThenDocument) {
  pugi::xml_document html;
  // The later expectations rely on this document having an html root, so a failed parse ends the
  // test here.
  ASSERT_TRUE(html.load_string("<html><body/></html>"));
  pugi::xml_document empty;
  // A backcode that is present wins even when the document is an HTML page. Without one, the
  // document decides: an html root means a server error, an empty document a network failure.
  EXPECT_EQ(Outcome([&] { RaiseReplyError("000005", html); }), Phone("手机号已注册"));
  EXPECT_EQ(Outcome([&] { RaiseReplyError("", html); }), Local("服务器异常"));
  EXPECT_EQ(Outcome([&] { RaiseReplyError("", empty); }), Local("网络通信失败"));
}

}  // namespace
