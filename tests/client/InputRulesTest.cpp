/*
 * Checks the input rules as plain functions, then the message box checks, then the filling of a
 * combo box from a map. A rule takes the text and returns the problem to show, or an empty string
 * when the text passes. The Check functions show such a text in a message box and return false, so
 * the second part swaps in a handler that records the texts. Narrow literals hold GBK bytes here,
 * so a Chinese character counts as two in the length cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QComboBox>

#include "InputChecks.h"
#include "InputRules.h"
#include "controls/ClientMessageBox.h"
#include "controls/GbkString.h"

namespace {

struct RuleCase {
  const char* input;
  std::string (*rule)(std::string_view);
  const char* problem;  // "" passes
};

// The phone rows also fix which problem is reported when several could be. A missing "-" comes
// first, then the area code, then the length of the rest. "010-1234-567" is cut after "010", which
// leaves "1234-567", 8 bytes, so it passes.
TEST(InputRules, CountBytesOfTheGbkText) {
  const std::vector<RuleCase> cases = {
      {"", PasswordProblem, "请输入密码"},
      {"12345", PasswordProblem, "密码长度不足6位"},
      {"123456", PasswordProblem, ""},
      {"密码", PasswordProblem, "密码长度不足6位"},  // 4 bytes
      {"密码1", PasswordProblem, "密码长度不足6位"},  // 5 bytes
      {"密码12", PasswordProblem, ""},               // 6 bytes
      {"", NewPasswordProblem, "新密码为空，请输入新密码"},
      {"abcde", NewPasswordProblem, "密码长度不足6位"},
      {"新密码啊", NewPasswordProblem, ""},
      {"", PostcodeProblem, "请输入邮政编码"},
      {"31000", PostcodeProblem, "邮政编码格式错误，请输入6位邮政编码"},
      {"3100001", PostcodeProblem, "邮政编码格式错误，请输入6位邮政编码"},
      {"310000", PostcodeProblem, ""},
      {"abcdef", PostcodeProblem, ""},  // digits are not tested
      {"邮编码", PostcodeProblem, ""},  // three Chinese characters are 6 bytes
      {"12345678", PhoneNumberProblem, "电话号码格式错误,格式(010-12345678)"},
      {"", PhoneNumberProblem, "电话号码格式错误,格式(010-12345678)"},
      {"010-1234567", PhoneNumberProblem, ""},
      {"010-12345678", PhoneNumberProblem, ""},
      {"0310-1234567", PhoneNumberProblem, ""},
      {"0310-12345678", PhoneNumberProblem, ""},
      {"110-12345678", PhoneNumberProblem, "电话号码区号错误,格式(0310)"},
      {"01-12345678", PhoneNumberProblem, "电话号码区号错误,格式(0310)"},
      {"03101-12345678", PhoneNumberProblem, "电话号码区号错误,格式(0310)"},
      {"-12345678", PhoneNumberProblem, "电话号码区号错误,格式(0310)"},
      {"010-123456", PhoneNumberProblem, "电话号码长度错误"},
      {"010-123456789", PhoneNumberProblem, "电话号码长度错误"},
      {"010-1234-567", PhoneNumberProblem, ""},  // split at the first "-" only
      {"0区-1234567", PhoneNumberProblem, ""},    // "0" and a Chinese character: 3 bytes
      {"010-号码号码", PhoneNumberProblem, ""},    // 8 bytes
  };
  // The rule returns a std::string, so contents are compared, not pointers. The input is printed
  // because the rows share this one statement.
  for (const RuleCase& c : cases) EXPECT_EQ(c.rule(c.input), c.problem) << c.input;
}

TEST(InputRules, AllBlankOnlyWhenEveryByteIsABlank) {
  // An empty text passes: this rule leaves emptiness to others. The second argument names the
  // field and goes in front of the fixed text.
  EXPECT_EQ(AllBlankProblem("", "用户名"), "");
  EXPECT_EQ(AllBlankProblem("   ", "用户名"), "用户名不能全为空格");
  EXPECT_EQ(AllBlankProblem(" ", "地址"), "地址不能全为空格");
  EXPECT_EQ(AllBlankProblem("  a ", "用户名"), "");
  EXPECT_EQ(AllBlankProblem("　", "用户名"), "");  // a full-width blank is no ASCII blank
  EXPECT_EQ(AllBlankProblem("\t", "用户名"), "");
}

TEST(InputChecks, ShowTheProblemInAMessageBoxAndReturnFalse) {
  std::vector<QString> shown;
  SetMessageBoxHandler([&](const QString& text, const QString&, int) {
    shown.push_back(text);
    return IDOK;
  });
  EXPECT_FALSE(CheckPassword("123"));
  EXPECT_TRUE(CheckPassword("123456"));
  EXPECT_FALSE(CheckNewPassword(""));
  EXPECT_FALSE(CheckPostcode("1"));
  EXPECT_FALSE(CheckNotAllBlank("  ", "地址"));
  EXPECT_TRUE(CheckNotAllBlank("", "地址"));
  EXPECT_FALSE(CheckPhoneNumber("010-1"));
  EXPECT_TRUE(CheckPhoneNumber("010-1234567"));
  // The recording lambda refers to the local `shown`, so it is replaced before that vector goes
  // away.
  SetMessageBoxHandler({});
  // Five of the eight calls fail, so five texts are expected, in call order. A passing check shows
  // nothing.
  const std::vector<QString> expected = {GbkToQString("密码长度不足6位"), GbkToQString("新密码为空，请输入新密码"),
                                         GbkToQString("邮政编码格式错误，请输入6位邮政编码"),
                                         GbkToQString("地址不能全为空格"), GbkToQString("电话号码长度错误")};
  EXPECT_EQ(shown, expected);
}

}  // namespace

namespace {

TEST(InputChecks, FillComboFromMapAddsKeysInGbkByteOrderAndShowsAtMostTenRows) {
  QComboBox combo;
  FillComboFromMap(combo, {{"重庆", "1"}, {"北京", "2"}, {"深圳", "3"}});
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0), GbkToQString("北京"));  // B1B1 < C9EE < D6D8
  EXPECT_EQ(combo.itemText(1), GbkToQString("深圳"));
  EXPECT_EQ(combo.itemText(2), GbkToQString("重庆"));
  EXPECT_EQ(combo.maxVisibleItems(), 3);

  QComboBox many;
  std::map<std::string, std::string> twelve;
  // The keys "10" to "21" all have two digits, so their byte order is also their numeric order.
  for (int i = 10; i < 22; ++i) twelve[std::to_string(i)] = "";
  FillComboFromMap(many, twelve);
  EXPECT_EQ(many.count(), 12);
  // All twelve entries are added; the limit of ten applies to the rows visible at once. With three
  // entries the limit follows the count.
  EXPECT_EQ(many.maxVisibleItems(), 10);
}

}  // namespace
