// The account requests through HttpInterface against the simulated
// application server, which checks each form's fields, order and signature.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AccountServerFixture.h"

namespace {

using account_test::AccountServerTest;
using account_test::Local;
using account_test::Outcome;
using account_test::Phone;
using sim::AppFault;

// The body without its trailing "&verifystring=..." (the server checks that).
std::string Unsigned(const std::string& body) { return body.substr(0, body.rfind("&verifystring=")); }

class AccountRequestsTest : public AccountServerTest {};

TEST_F(AccountRequestsTest, SendsTheLoginFormWithItsSignature) {
  // Login is request 0; the two calls below become bodies 1 and 2.
  LogIn();
  // Digests computed independently of the library and of the simulator.
  EXPECT_EQ(Body(0),
            "requestype=UTLG&mchnitid=411101101000039&loginname=shop01&password=d61b6ac30719daa81d05fc2de3d49a3b"
            "&verifystring=1bf04d0aec9b7f1acba7712d54cc2881");
  // The userid in this form comes from the login reply, and the first argument appears nowhere in
  // it. The oldpassword equals the password digest of body 0, as both are made from "secret-1".
  HttpInterface().ModifyPwd("ignored", "secret-1", "new-pass");
  EXPECT_EQ(Body(1),
            "requestype=XGMM&mchnitid=411101101000039&userid=U0001&oldpassword=d61b6ac30719daa81d05fc2de3d49a3b"
            "&newpassword=60a1cfafc054dcb00b02a21f03ee1571&verifystring=64c43569e3d1a70a825806f55a17e930");
  std::string pwdseq;
  std::string dypwd;
  // This form has tradetype ahead of mchnitid and carries no userid.
  HttpInterface().GetSMSpwd("13800138000", pwdseq, dypwd);
  EXPECT_EQ(Body(2),
            "requestype=SMMC&tradetype=1&mchnitid=411101101000039&mobiltel=13800138000"
            "&verifystring=7fd0ca2adbb5ef1006e2d8ff1dbb556a");
  EXPECT_TRUE(server_->Problems().empty());
}

TEST_F(AccountRequestsTest, SendsRegistrationAndProfileFormsTheServerAccepts) {
  // Each body is compared without its signature, which the server checks and would report through
  // Problems().
  const struct {
    const char* name;
    std::function<void()> call;
    std::string body;
  } cases[] = {
      {"registration in a city on offer",
       [] {
         // Free text is encoded twice: 中 becomes %E4%B8%AD and then %25E4%25B8%25AD, while a blank
         // becomes + and then %2B. The cityno ends in 1755, the same id the profile case sends for
         // this city.
         HttpInterface().Register({"r@x.cn", "中 a", "pw-9", "P00000000009", "深圳", "13900000000", "福田 2",
                                   "518000"});
       },
       "requestype=URGT&mchnitid=411101101000039&email=r@x.cn&username=%25E4%25B8%25AD%2Ba&password=" +
           Hash("pw-9") +
           "&posid=P00000000009&nfcid=000000000000&cityno=518000-1755&mobiltel=13900000000"
           "&address=%25E7%25A6%258F%25E7%2594%25B0%2B2&postcode=518000"},
      {"registration elsewhere sends an empty cityno",
       [] {
         // A city without an entry does not stop the request: cityno is sent with no value, as is
         // the empty address.
         HttpInterface().Register({"s@x.cn", "li", "pw-8", "P00000000008", "杭州", "13900000001", "", "310000"});
       },
       "requestype=URGT&mchnitid=411101101000039&email=s@x.cn&username=li&password=" + Hash("pw-8") +
           "&posid=P00000000008&nfcid=000000000000&cityno=&mobiltel=13900000001&address=&postcode=310000"},
      {"profile",
       [] {
         // The caller gives names and the form carries ids: 广东省 turns into 5100 and 深圳 into 1755.
         // No password is passed in; the form has the hash kept from the login.
         tagUserInfo info{"0755-1", "13900000002", "广东省", "深圳", "福田 2", "518001"};
         HttpInterface().UserInfo(info);
       },
       "requestype=XGJBZL&mchnitid=411101101000039&userid=U0001&password=" + Hash("secret-1") +
           "&tel=0755-1&mobiltel=13900000002&provinceid=5100&cityid=1755"
           "&address=%25E7%25A6%258F%25E7%2594%25B0%2B2&postcode=518001"},
  };
  // The profile case needs the userid and password hash that this login stores.
  LogIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Outcome(c.call), "returned");
    EXPECT_EQ(Unsigned(LastBody()), c.body);
  }
  EXPECT_TRUE(server_->Problems().empty());
  // Stops the test on a wrong count, because the next lines index the list.
  ASSERT_EQ(service_->Registrations().size(), 2u);
  // The server ends up with the plain text again, which shows that both layers of encoding were
  // undone.
  EXPECT_EQ(service_->Registrations()[0].username, "中 a");
  EXPECT_EQ(service_->Registrations()[0].address, "福田 2");
  EXPECT_EQ(service_->Account("U0001")->address, "福田 2");
  EXPECT_EQ(service_->Account("U0001")->cityid, "1755");
}

TEST_F(AccountRequestsTest, LoginFillsTheRecordAndTheAccountIdentity) {
  tagLoginResponse reply;
  HttpInterface().Login("shop01", "secret-1", reply);
  EXPECT_EQ(reply.userid, "U0001");
  EXPECT_EQ(reply.username, "张三");
  EXPECT_EQ(reply.posid, "P00000000001");
  EXPECT_EQ(reply.nfcid, "N0001");
  EXPECT_EQ(reply.email, "a@b.cn");
  EXPECT_EQ(reply.mobiltel, "13800138000");
  EXPECT_EQ(reply.tel, "0571-1");
  EXPECT_EQ(reply.address, "西湖路 1号");
  EXPECT_EQ(reply.postcode, "310000");
  // The account holds ids for province and city; the names come from looking them up.
  EXPECT_EQ(reply.provincename, "江西省");
  EXPECT_EQ(reply.cityname, "南昌");
  EXPECT_EQ(g_strUserid.Get(), "U0001");
  // The user id is padded on the left with blanks to 20 characters: 15 blanks and the 5 of
  // "U0001".
  EXPECT_EQ(g_strProxyoid.Get(), std::string(15, ' ') + "U0001");
  EXPECT_EQ(g_strPwdHash.Get(), Hash("secret-1"));
}

TEST_F(AccountRequestsTest, LoginWithoutProvinceOrCityGivesEmptyNames) {
  sim::AppAccount account = account_test::ShopAccount();
  account.loginName = "shop02";
  account.userid = "U0002";
  // Covers both ways to have no name, an empty id and an id that the directory lacks. Neither
  // makes the login fail.
  account.provinceid.clear();
  account.cityid = "9999";  // not in the directory
  service_->AddAccount(account);
  tagLoginResponse reply;
  // The old text shows that the field is overwritten with an empty name, not merely left alone.
  reply.provincename = "old";
  HttpInterface().Login("shop02", "secret-1", reply);
  EXPECT_EQ(reply.provincename, "");
  EXPECT_EQ(reply.cityname, "");
  EXPECT_EQ(reply.userid, "U0002");
}

TEST_F(AccountRequestsTest, FailedLoginStillStoresTheHashOfThePasswordTyped) {
  tagLoginResponse reply;
  // The hash is stored although the server refuses the login, while the user id stays empty. A
  // filled g_strPwdHash therefore does not mean that somebody is logged in.
  EXPECT_EQ(Outcome([&] { HttpInterface().Login("shop01", "wrong", reply); }), Phone("用户名或密码错误"));
  EXPECT_EQ(g_strPwdHash.Get(), Hash("wrong"));
  EXPECT_EQ(g_strUserid.Get(), "");
}

TEST_F(AccountRequestsTest, LoginWithABadSignatureHasAlreadyStoredTheUserId) {
  server_->SetFault(AppFault::BadSignature);
  tagLoginResponse reply;
  // The user id and the record are filled before the signature is checked, so they hold values
  // although the call ends in an exception. Callers must go by the exception, not by the contents
  // of reply.
  EXPECT_EQ(Outcome([&] { HttpInterface().Login("shop01", "secret-1", reply); }), Local("本地签名验证失败"));
  EXPECT_EQ(g_strUserid.Get(), "U0001");
  EXPECT_EQ(reply.username, "张三");
}

TEST_F(AccountRequestsTest, RefusesAUserIdTooLongForTheCardMessages) {
  sim::AppAccount account = account_test::ShopAccount();
  account.loginName = "shop21";
  // One character more than the 20 that g_strProxyoid is padded to.
  account.userid = std::string(21, '7');
  service_->AddAccount(account);
  tagLoginResponse reply;
  EXPECT_EQ(Outcome([&] { HttpInterface().Login("shop21", "secret-1", reply); }), Local("服务器异常"));
  // This check comes before either identity value is stored, unlike the signature check, which
  // runs after the user id is set.
  EXPECT_EQ(g_strUserid.Get(), "");
  EXPECT_EQ(g_strProxyoid.Get(), "");
}

// Pins down which parts of a reply each request looks at. The password change accepts a foreign
// type or echo but insists on the signature and the backcode; login and registration also compare
// type and echo exactly, down to a trailing blank.
TEST_F(AccountRequestsTest, ChecksEachReplyAsItsRequestAsks) {
  const std::string refused = Local("本地签名验证失败");
  const std::function<void()> login = [] {
    tagLoginResponse reply;
    HttpInterface().Login("shop01", "secret-1", reply);
  };
  // Old and new password are the same, so the account stays usable for later rows even when the
  // server has carried out the change and just the reply is rejected.
  const std::function<void()> modify = [] { HttpInterface().ModifyPwd("", "secret-1", "secret-1"); };
  int enrolled = 0;  // each registration needs a mobile and terminal of its own
  const std::function<void()> enroll = [&enrolled] {
    // Five rows register, so n runs from 1 to 5 and stays one digit, which keeps the terminal id
    // at 12 characters and the mobile number at 11. A tenth registration would make both longer.
    const std::string n = std::to_string(++enrolled);
    HttpInterface().Register({"q@x.cn", "wang", "pw", "P0000000007" + n, "青岛", "1370000000" + n, "", ""});
  };
  const std::function<void()> profile = [] {
    tagUserInfo info{"1", "13800138000", "", "", "", ""};
    HttpInterface().UserInfo(info);
  };
  const std::function<void()> sms = [] {
    std::string pwdseq;
    std::string dypwd;
    HttpInterface().GetSMSpwd("13800138000", pwdseq, dypwd);
  };
  // The call member is a reference to one of the functions above, so these must outlive the table.
  // In the outcomes, Phone goes with an error code sent by the server and Local with a fault found
  // on this side.
  const struct {
    const char* name;
    const std::function<void()>& call;
    AppFault fault;
    const char* value;
    std::string outcome;
  } cases[] = {
      {"login, type with a trailing blank", login, AppFault::WrongType, "appUserLoginBack ", refused},
      {"login, echo of another code", login, AppFault::WrongEcho, "UTLH", refused},
      {"password change, any type", modify, AppFault::WrongType, "whatever", "returned"},
      {"password change, any echo", modify, AppFault::WrongEcho, "ZZZZ", "returned"},
      {"password change, bad signature", modify, AppFault::BadSignature, "", refused},
      {"password change, refused", modify, AppFault::ErrorCode, "000015", Phone("修改密码失败")},
      {"registration, wrong type", enroll, AppFault::WrongType, "appRegist", refused},
      {"registration, wrong echo", enroll, AppFault::WrongEcho, "URGT ", refused},
      {"registration, bad signature", enroll, AppFault::BadSignature, "", refused},
      {"profile, wrong type", profile, AppFault::WrongType, "editUserBack ", refused},
      {"profile, bad signature", profile, AppFault::BadSignature, "", refused},
      {"sms, wrong echo", sms, AppFault::WrongEcho, "SMM", refused},
      {"sms, bad signature", sms, AppFault::BadSignature, "", refused},
      {"registration, mobile taken", enroll, AppFault::ErrorCode, "000005", Phone("手机号已注册")},
      {"registration, terminal taken", enroll, AppFault::ErrorCode, "000007", Phone("Pos已被注册")},
      {"sms, not sent", sms, AppFault::ErrorCode, "000006", Phone("发送短信失败")},
      {"profile, an HTML error page", profile, AppFault::HtmlPage, "", Local("服务器异常")},
      {"profile, a reply cut short", profile, AppFault::CutConnection, "", Local("网络通信失败")},
  };
  // Done before a fault is set, since the password change and the profile need a logged-in user.
  LogIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row replaces the fault of the row before; without that, the old fault would carry over
    // into the next call.
    server_->SetFault(c.fault, c.value);
    EXPECT_EQ(Outcome(c.call), c.outcome);
  }
}

TEST_F(AccountRequestsTest, PasswordChangeUpdatesTheHashOnlyWhenVerified) {
  LogIn();
  // A wrong old password ends in an exception and leaves the stored hash untouched.
  EXPECT_EQ(Outcome([] { HttpInterface().ModifyPwd("", "not-it", "new-pass"); }),
            Local("原密码错误，请重新输入！"));
  EXPECT_EQ(g_strPwdHash.Get(), Hash("secret-1"));

  server_->SetFault(AppFault::BadSignature);
  // The exception comes before the stored hash is replaced, so this side keeps the old hash.
  EXPECT_EQ(Outcome([] { HttpInterface().ModifyPwd("", "secret-1", "new-pass"); }), Local("本地签名验证失败"));
  EXPECT_EQ(g_strPwdHash.Get(), Hash("secret-1"));
  // The server took the change all the same: the old hash no longer works.
  server_->SetFault(AppFault::None);
  // Puts the account back with "secret-1", so that server and client agree again before the change
  // that is meant to succeed.
  service_->AddAccount(account_test::ShopAccount());

  EXPECT_EQ(Outcome([] { HttpInterface().ModifyPwd("", "secret-1", "new-pass"); }), "returned");
  // After a verified reply, both sides hold the hash of the new password.
  EXPECT_EQ(g_strPwdHash.Get(), Hash("new-pass"));
  EXPECT_EQ(service_->PasswordHash("U0001"), Hash("new-pass"));
  // Later requests go on working without a new login.
  std::map<int, tagPointValue> points;
  std::string total;
  EXPECT_EQ(Outcome([&] { HttpInterface().QueryPointValueList(total, points); }), "returned");
}

TEST_F(AccountRequestsTest, SmsCodeReachesTheCallerEvenWhenItsSignatureFails) {
  service_->SetSmsCode("000042", "915273");
  std::string pwdseq;
  std::string dypwd;
  HttpInterface().GetSMSpwd("13800138000", pwdseq, dypwd);
  EXPECT_EQ(pwdseq, "000042");
  EXPECT_EQ(dypwd, "915273");

  // A second, different pair is set so that values left from the first call cannot satisfy the
  // checks below.
  service_->SetSmsCode("000043", "400117");
  server_->SetFault(AppFault::BadSignature);
  // Both output strings are assigned before the signature is checked and keep the new values when
  // the exception is thrown.
  EXPECT_EQ(Outcome([&] { HttpInterface().GetSMSpwd("13800138000", pwdseq, dypwd); }), Local("本地签名验证失败"));
  EXPECT_EQ(pwdseq, "000043");
  EXPECT_EQ(dypwd, "400117");
}

// Covers fields that go into the form unencoded, where &, = or a control character would alter its
// structure. No login comes first, as these calls are meant to end before a request is made.
TEST_F(AccountRequestsTest, RefusesValuesThatWouldChangeTheFormBeforeSending) {
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"login name with &",
       [] {
         // Put in as it stands, this name would give loginname=shop01&password=x, followed by the
         // real password field.
         tagLoginResponse reply;
         HttpInterface().Login("shop01&password=x", "secret-1", reply);
       }},
      {"e-mail with =", [] { HttpInterface().Register({"a=b", "n", "p", "P1", "", "1", "", ""}); }},
      {"terminal id with a line break", [] { HttpInterface().Register({"a@b", "n", "p", "P1\n", "", "1", "", ""}); }},
      {"mobile with a tab",
       [] {
         std::string pwdseq;
         std::string dypwd;
         HttpInterface().GetSMSpwd("138\t00", pwdseq, dypwd);
       }},
      {"telephone with &",
       [] {
         tagUserInfo info{"1&tel=2", "13800138000", "", "", "", ""};
         HttpInterface().UserInfo(info);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Outcome(c.call), Local("命令解析错误"));
  }
  // Shows that the refusals happen on this side: the server has not received a single request so
  // far.
  EXPECT_TRUE(server_->Requests().empty());
  // Encoded values may hold anything.
  EXPECT_EQ(Outcome([] {
              // The user name and address are encoded, and the password is sent as a hash, so
              // their separators do not reach the form.
              HttpInterface().Register({"z@x.cn", "a&b=c", "p&=", "P00000000066", "", "13600000000", "x&y", "1"});
            }),
            "returned");
  EXPECT_TRUE(server_->Problems().empty());
}

}  // namespace
