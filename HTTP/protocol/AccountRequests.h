#pragma once
// The account requests of the application server: login, change of
// password, registration, profile update and SMS code. Each posts one signed
// form to "individualManager.action", checks the reply and throws the error
// the user is shown (MyRunTimeError or PhoneRunTimeError) on failure.
// Values sent unencoded that would change the form are refused before
// anything is sent (MyRunTimeError(850001)).
#include <string>

struct tagLoginResponse;
struct tagRegisterInfo;
struct tagUserInfo;

// "UTLG". Stores the password hash before sending; fills `reply` and the
// account's user id once the reply passed its type check, before its
// signature is checked.
void RequestLogin(const std::string& loginName, const std::string& password, tagLoginResponse& reply);

// "XGMM" for the logged-in user id. "000013" is the wrong old password
// (MyRunTimeError(17)); the stored hash becomes the new one only after a
// verified success.
void RequestModifyPwd(const std::string& oldPassword, const std::string& newPassword);

// "URGT". Nothing is stored.
void RequestRegister(const tagRegisterInfo& info);

// "XGJBZL" with the stored user id and password hash. Nothing is stored.
void RequestEditUserInfo(const tagUserInfo& info);

// "SMMC". Writes the code's sequence number and the code itself to the
// caller's texts before the reply's signature is checked. The code is kept
// nowhere else.
void RequestSmsPassword(const std::string& mobile, std::string& pwdseq, std::string& dypwd);
