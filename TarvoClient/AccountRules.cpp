/*
 * Checks the account forms field by field and returns the message for the first problem found, an
 * empty text meaning none. The form functions fix the order in which problems are reported and
 * hand single fields to the helpers here and to the rules from InputRules.h. Nothing is kept
 * between calls and the inputs are not altered.
 */
#include "AccountRules.h"

#include <algorithm>

#include "InputRules.h"

namespace {

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string EmailProblem(std::string_view gbk) {
  const std::string problem = "邮箱格式不正确！";
  // This must come before the search for "@": the second byte of a GBK character can be 0x40, the
  // code of "@", so a byte search is only reliable on pure ASCII.
  if (std::any_of(gbk.begin(), gbk.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return problem;
  }
  const std::size_t at = gbk.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == gbk.size()) return problem;
  const std::string_view local = gbk.substr(0, at);
  const std::string_view domain = gbk.substr(at + 1);
  const std::size_t dot = domain.find('.');
  // Only the first dot of the domain is tested: "a.cn" passes, ".cn" and "cn." fail.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == domain.size()) return problem;
  if (!std::all_of(local.begin(), local.end(), [](char c) { return IsAsciiLetterOrDigit(c) || c == '_'; })) {
    return problem;
  }
  return {};
}

std::string MobileProblem(std::string_view gbk, std::string_view label) {
  const std::string name(label);
  if (gbk.empty()) return "请输入" + name;
  if (gbk.size() != 11) return name + "长度错误，请输入11位" + name;
  // The length test above guarantees that front() has a byte to read.
  if (gbk.front() != '1') return name + "格式错误";
  return {};
}

std::string RegisterFormProblem(const RegisterForm& form, const std::string& dyPwd, const std::string& smsMobile) {
  if (form.email.empty()) return "请输入电子邮件";
  if (std::string problem = EmailProblem(form.email); !problem.empty()) return problem;
  if (form.username.empty()) return "请输入用户名";
  if (std::string problem = AllBlankProblem(form.username, "用户名"); !problem.empty()) return problem;
  // The limit is in bytes, so two Chinese characters, 4 bytes in GBK, are long enough.
  if (form.username.size() < 4) return "用户名长度不足";
  if (std::string problem = PasswordProblem(form.password); !problem.empty()) return problem;
  if (form.password != form.password2) return "密码不一致";
  if (std::string problem = MobileProblem(form.mobile, "手机号码"); !problem.empty()) return problem;
  if (form.posid.empty()) return "请获取终端ID";
  if (form.smsCode.empty()) return "请输入短信验证码";
  // The code proves the number it was sent to, and no other.
  if (dyPwd.empty() || form.smsCode != dyPwd || form.mobile != smsMobile) return "短信认证不符";
  return {};
}

std::string ProfileFormProblem(const ProfileForm& form) {
  if (form.tel.empty()) return "电话号码不能为空！";
  if (std::string problem = PhoneNumberProblem(form.tel); !problem.empty()) return problem;
  if (form.mobile.empty()) return "手机号码不能为空！";
  if (std::string problem = MobileProblem(form.mobile, "手机号码"); !problem.empty()) return problem;
  // An empty postcode is let through here and refused further down, so that its message comes
  // after those for the address.
  if (!form.postcode.empty()) {
    if (std::string problem = PostcodeProblem(form.postcode); !problem.empty()) return problem;
  }
  if (std::string problem = AllBlankProblem(form.address, "地址"); !problem.empty()) return problem;
  if (form.address.empty()) return "地址不能为空！";
  if (form.postcode.empty()) return "邮编不能为空！";
  // The form carries the list text as shown, so a choice not made is the first item's text and not
  // an empty one.
  if (form.province == kChooseItem) return "所在省不能为空！";
  if (form.city == kChooseItem) return "所在城市不能为空！";
  return {};
}

std::string PasswordChangeProblem(const std::string& oldPassword, const std::string& newPassword,
                                  const std::string& confirmation) {
  if (std::string problem = PasswordProblem(oldPassword); !problem.empty()) return problem;
  if (std::string problem = NewPasswordProblem(newPassword); !problem.empty()) return problem;
  // Both new texts pass the full rule before they are compared, so a mismatch is reported only
  // between two passwords that are each acceptable.
  if (std::string problem = NewPasswordProblem(confirmation); !problem.empty()) return problem;
  if (newPassword != confirmation) return "两次输入密码不一致";
  return {};
}
