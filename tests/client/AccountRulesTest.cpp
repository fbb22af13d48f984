// The e-mail and mobile-number rules of the account dialogs and the input
// limits of their edits (typed, pasted and dropped text alike).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QtTest/QTest>
#include <optional>
#include <string>

#include "AccountRules.h"
#include "ClientTestSupport.h"
#include "controls/GbkString.h"
#include "controls/InputLimit.h"

namespace {

TEST(AccountRules, EmailAddressNeedsAPlainNameAnAtAndADottedDomain) {
  const std::string refused = "邮箱格式不正确！";
  const struct {
    const char* address;
    bool passes;
  } cases[] = {
      {"shop_01@tarvo.example", true},
      {"A9@b.c", true},
      {"a@b.c@d", true},        // only the first "@" and the first "." after it count
      {"a@b..c", true},
      {"first.last@tarvo.cn", false},  // a "." before the "@"
      {"a-b@tarvo.cn", false},
      {"a b@tarvo.cn", false},
      {"shop@tarvocn", false},  // no "." after the "@"
      {"shop@.cn", false},      // nothing between the "@" and the "."
      {"shop@tarvo.", false},   // nothing after the "."
      {"@tarvo.cn", false},
      {"shop@", false},
      {"shop", false},
      {"商户@tarvo.cn", false},  // bytes beyond 7-bit ASCII
      {"shop@网店.cn", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EmailProblem(c.address), c.passes ? "" : refused) << c.address;
}

TEST(AccountRules, MobileNumberIsElevenBytesStartingWithOne) {
  const struct {
    const char* number;
    const char* problem;
  } cases[] = {
      {"", "请输入手机号码"},
      {"1380013800", "手机号码长度错误，请输入11位手机号码"},
      {"138001380001", "手机号码长度错误，请输入11位手机号码"},
      {"23800138000", "手机号码格式错误"},
      {"13800138000", ""},
      {"1-800138000", ""},  // the profile page's box lets a "-" in; only length and first byte count
      {"1号码号码号", ""},  // "1" and five Chinese characters: 11 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(MobileProblem(c.number, "手机号码"), c.problem) << c.number;
}

TEST(InputLimits, CountGbkBytesAndApplyTheEditStyle) {
  const InputLimit name{50};
  const InputLimit digits{11, true};
  const InputLimit code{6, false, true};
  const struct {
    const char* text;  // GBK
    InputLimit limit;
    std::optional<const char*> result;
  } cases[] = {
      {"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij", name, "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij"},
      {"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijk", name, std::nullopt},
      {"张三张三张三张三张三张三张三张三张三张三张三张三张", name, "张三张三张三张三张三张三张三张三张三张三张三张三张"},  // 25 characters, 50 bytes
      {"张三张三张三张三张三张三张三张三张三张三张三张三张x", name, std::nullopt},  // 51 bytes in 26 characters
      {"13800138000", digits, "13800138000"},
      {"138001380001", digits, std::nullopt},
      {"1380a", digits, std::nullopt},
      {"138-0", digits, std::nullopt},
      {"１３８", digits, std::nullopt},  // full-width digits are not digits here
      {"AbC12x", code, "abc12x"},
      {"AbC12xY", code, std::nullopt},
      {"", code, ""},
  };
  for (const auto& c : cases) {
    const std::optional<QString> got = ApplyInputLimit(GbkToQString(c.text), c.limit);
    ASSERT_EQ(got.has_value(), c.result.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, GbkToQString(*c.result)) << c.text;
    }
  }
}

TEST(InputLimits, HoldForTypedAndPastedTextButNotForTextTheProgramSets) {
  client_test::Backdrop backdrop;
  QLineEdit edit(&backdrop);
  SetInputLimit(edit, {6, false, true});
  backdrop.show();
  edit.setFocus();
  QTest::keyClicks(&edit, QStringLiteral("AB12cdEF"));
  EXPECT_EQ(edit.text(), QStringLiteral("ab12cd"));
  edit.clear();
  edit.insert(GbkToQString("验证码"));  // as a paste: 6 bytes
  EXPECT_EQ(edit.text(), GbkToQString("验证码"));
  edit.insert(QStringLiteral("1"));
  EXPECT_EQ(edit.text(), GbkToQString("验证码"));
  edit.setText(QStringLiteral("ABCDEFGH"));
  EXPECT_EQ(edit.text(), QStringLiteral("ABCDEFGH"));
}

}  // namespace
