/*
 * Exported account calls that hand their arguments to the matching request function inside
 * GuardExport. They return no result, so a failure shows only as an exception: a MyRunTimeError
 * arrives unchanged, anything else as code 850002.
 */
#include "protocol/AccountRequests.h"
#include "protocol/ExportGuard.h"
#include "protocol/HttpInterface.h"

void HttpInterface::Login(const std::string& loginName, const std::string& password, tagLoginResponse& reply) {
  GuardExport([&] { RequestLogin(loginName, password, reply); });
}

void HttpInterface::Register(const tagRegisterInfo& info) {
  GuardExport([&] { RequestRegister(info); });
}

void HttpInterface::UserInfo(tagUserInfo& info) {
  GuardExport([&] { RequestEditUserInfo(info); });
}

// The request sends the user id stored at login, not the first argument.
void HttpInterface::ModifyPwd(const CString&, const CString& oldPassword, const CString& newPassword) {
  GuardExport([&] { RequestModifyPwd(oldPassword, newPassword); });
}

void HttpInterface::GetSMSpwd(const std::string& mobile, std::string& pwdseq, std::string& dypwd) {
  GuardExport([&] { RequestSmsPassword(mobile, pwdseq, dypwd); });
}
