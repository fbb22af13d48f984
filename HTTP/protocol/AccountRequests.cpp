/*
 * Builds the account requests, posts them as signed forms and checks the replies. Values are
 * checked, encoded or hashed first, then AppServerForm signs them in the order they were added, so
 * the order of the Add calls is part of the signature. PostAppServerForm returns the parsed reply,
 * whose code and signature are checked before a request counts as successful. Login leaves the
 * password hash and the user identity in shared settings for the later password and profile
 * requests.
 */
#include "protocol/AccountRequests.h"

#include "protocol/AppServerForm.h"
#include "protocol/AppServerReply.h"
#include "protocol/AppServerTransport.h"
#include "protocol/FormValueCheck.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/RegionTable.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

namespace {

constexpr const char* kWrongOldPassword = "000013";
constexpr const char* kNfcidOfRegistration = "000000000000";

}  // namespace

void RequestLogin(const std::string& loginName, const std::string& password, tagLoginResponse& reply) {
  const std::string hash = DoubleMD5Hex(password);
  // Set before the login name is checked, so a refused or failed login also leaves this hash in
  // place.
  g_strPwdHash = hash;

  AppServerForm form("UTLG");
  form.Add("loginname", PlainFormValue(loginName)).Add("password", hash);
  const AppServerReply answer = PostAppServerForm(kIndividualManagerAction, form);
  const std::string backcode = answer.CheckBackcode();
  answer.CheckTypeAndEcho("appUserLoginBack", "UTLG");

  reply.username = UrlDecode(answer.Value("username"));
  reply.posid = answer.Value("posid");
  reply.nfcid = answer.Value("nfcid");
  reply.userid = answer.Value("userid");
  reply.email = answer.Value("email");
  reply.mobiltel = answer.Value("mobiltel");
  reply.postcode = answer.Value("postcode");
  reply.provincename = RegionTable::ProvCodeToName(answer.Value("provinceid"));
  reply.cityname = RegionTable::CityCodeToName(answer.Value("cityid"));
  reply.address = UrlDecode(answer.Value("address"));
  reply.tel = answer.Value("tel");

  SetUserIdentity(reply.userid);
  answer.CheckSignature("UTLG", backcode, {answer.Value("userid"), answer.Value("posid"), answer.Value("nfcid")});
}

void RequestModifyPwd(const std::string& oldPassword, const std::string& newPassword) {
  const std::string oldHash = DoubleMD5Hex(oldPassword);
  const std::string newHash = DoubleMD5Hex(newPassword);

  AppServerForm form("XGMM");
  form.Add("userid", PlainFormValue(g_strUserid.Get())).Add("oldpassword", oldHash).Add("newpassword", newHash);
  const AppServerReply answer = PostAppServerForm(kIndividualManagerAction, form);
  const std::string backcode = answer.Value("backcode");
  // Tested before CheckBackcode, which would turn this code into a PhoneRunTimeError instead of
  // the message for a wrong old password.
  if (backcode == kWrongOldPassword) throw MyRunTimeError(17);
  answer.CheckBackcode();
  answer.CheckSignature("XGMM", backcode, {});
  // Reached only when the checks above have passed, since a failed one throws; until then the old
  // hash stays stored.
  g_strPwdHash = newHash;
}

void RequestRegister(const tagRegisterInfo& info) {
  // Address and postcode are added with false: they are sent but left out of the signed text,
  // which runs email, username, password hash, posid, nfcid, cityno, mobiltel. The username is
  // signed in its encoded form.
  AppServerForm form("URGT");
  form.Add("email", PlainFormValue(info.email))
      .Add("username", UrlEncode(info.username))
      .Add("password", DoubleMD5Hex(info.password))
      .Add("posid", PlainFormValue(info.posid))
      .Add("nfcid", kNfcidOfRegistration)
      .Add("cityno", RegionTable::SpecialCityCode(info.cityname))
      .Add("mobiltel", PlainFormValue(info.mobiltel))
      .Add("address", UrlEncode(info.address), false)
      .Add("postcode", PlainFormValue(info.postcode), false);
  const AppServerReply answer = PostAppServerForm(kIndividualManagerAction, form);
  const std::string backcode = answer.CheckBackcode();
  answer.CheckTypeAndEcho("appRegistBack", "URGT");
  answer.CheckSignature("URGT", backcode, {});
}

void RequestEditUserInfo(const tagUserInfo& info) {
  // Address and postcode are signed here, unlike in registration.
  AppServerForm form("XGJBZL");
  form.Add("userid", PlainFormValue(g_strUserid.Get()))
      .Add("password", PlainFormValue(g_strPwdHash.Get()))
      .Add("tel", PlainFormValue(info.tel))
      .Add("mobiltel", PlainFormValue(info.mobiltel))
      .Add("provinceid", RegionTable::ProvNameToCode(info.provincename))
      .Add("cityid", RegionTable::CityNameToCode(info.cityname))
      .Add("address", UrlEncode(info.address))
      .Add("postcode", PlainFormValue(info.postcode));
  const AppServerReply answer = PostAppServerForm(kIndividualManagerAction, form);
  const std::string backcode = answer.CheckBackcode();
  answer.CheckTypeAndEcho("editUserBack", "XGJBZL");
  answer.CheckSignature("XGJBZL", backcode, {});
}

void RequestSmsPassword(const std::string& mobile, std::string& pwdseq, std::string& dypwd) {
  AppServerForm form("SMMC");
  // The tradetype stands before mchnitid in the body but is signed after it. With merchant M,
  // mobile N and key K the signed text is SMMC, M, 1, N and K joined together.
  form.AddBeforeMerchant("tradetype", "1").Add("mobiltel", PlainFormValue(mobile));
  const AppServerReply answer = PostAppServerForm(kIndividualManagerAction, form);
  const std::string backcode = answer.CheckBackcode();
  answer.CheckTypeAndEcho("appSendMessageBack", "SMMC");
  pwdseq = answer.Value("pwdseq");
  dypwd = answer.Value("dypwd");
  answer.CheckSignature("SMMC", backcode, {pwdseq, dypwd});
}
