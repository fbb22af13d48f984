#include "protocol/HttpInterface.h"

// Account requests: not built yet.
void HttpInterface::Login(const std::string&, const std::string&, tagLoginResponse&) { throw MyRunTimeError(850002); }
void HttpInterface::Register(const tagRegisterInfo&) { throw MyRunTimeError(850002); }
void HttpInterface::UserInfo(tagUserInfo&) { throw MyRunTimeError(850002); }
void HttpInterface::ModifyPwd(const CString&, const CString&, const CString&) { throw MyRunTimeError(850002); }
void HttpInterface::GetSMSpwd(const std::string&, std::string&, std::string&) { throw MyRunTimeError(850002); }
