#pragma once
// The input rules of the registration dialog, the profile page and the
// password page, as plain functions over GBK texts: each returns the message
// of the first input that fails (GBK), or an empty text when all pass. Every
// length is counted in bytes of the GBK text, a Chinese character counting 2.
#include <string>
#include <string_view>

// The first item of the profile page's province and city lists.
inline constexpr const char* kChooseItem = "--请选择--";

// A non-empty e-mail address: 7-bit ASCII, letters, digits and "_" before
// the first "@", and after it a "." with a character on each side.
std::string EmailProblem(std::string_view gbk);
// A mobile number: 11 bytes starting with "1"; `label` names the field in
// the messages.
std::string MobileProblem(std::string_view gbk, std::string_view label);

// What the registration dialog holds when the user registers.
struct RegisterForm {
  std::string email, username, password, password2, posid, mobile, smsCode;
};
// The registration checks in their order. `dyPwd` is the code the last SMS
// request returned and `smsMobile` the number it was sent to: a code only
// counts for the number it was sent to.
std::string RegisterFormProblem(const RegisterForm& form, const std::string& dyPwd, const std::string& smsMobile);

// What the profile page holds when the user saves (the list texts as shown).
struct ProfileForm {
  std::string tel, mobile, postcode, address, province, city;
};
// The profile save checks in their order.
std::string ProfileFormProblem(const ProfileForm& form);

// The password page's checks in their order.
std::string PasswordChangeProblem(const std::string& oldPassword, const std::string& newPassword,
                                  const std::string& confirmation);
