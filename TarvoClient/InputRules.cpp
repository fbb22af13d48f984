/*
 * Judges input texts without any user interface: the first rule that fails decides the message,
 * and an empty result means a pass.
 */
#include "InputRules.h"

namespace {

std::string Enough(std::string_view text, const char* whenEmpty) {
  if (text.empty()) return whenEmpty;
  // Three Chinese characters make 6 bytes and pass; five digits do not.
  if (text.size() < 6) return "密码长度不足6位";
  return {};
}

}  // namespace

std::string PasswordProblem(std::string_view gbk) { return Enough(gbk, "请输入密码"); }

std::string NewPasswordProblem(std::string_view gbk) { return Enough(gbk, "新密码为空，请输入新密码"); }

std::string PostcodeProblem(std::string_view gbk) {
  if (gbk.empty()) return "请输入邮政编码";
  if (gbk.size() != 6) return "邮政编码格式错误，请输入6位邮政编码";
  return {};
}

std::string AllBlankProblem(std::string_view gbk, std::string_view label) {
  // An empty text passes too, so a caller that needs a value must test for it separately.
  if (gbk.empty() || gbk.find_first_not_of(' ') != std::string_view::npos) return {};
  return std::string(label) + "不能全为空格";
}

std::string PhoneNumberProblem(std::string_view gbk) {
  // Splits at the first dash: "010-12345678" gives an area of 3 bytes and a number of 8.
  const std::size_t dash = gbk.find('-');
  if (dash == std::string_view::npos) return "电话号码格式错误,格式(010-12345678)";
  const std::string_view area = gbk.substr(0, dash);
  const std::string_view number = gbk.substr(dash + 1);
  if (area.empty() || area.front() != '0' || area.size() < 3 || area.size() > 4) {
    return "电话号码区号错误,格式(0310)";
  }
  if (number.size() < 7 || number.size() > 8) return "电话号码长度错误";
  return {};
}
