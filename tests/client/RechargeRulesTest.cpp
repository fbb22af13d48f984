// The recharge page's amount and limit rules, the value texts and the
// receipt file, as plain functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LoadReceipt.h"
#include "RechargeRules.h"
#include "support/TestAppFolder.h"

namespace {

// One row of the amount table. An empty problem means the amount is accepted, otherwise it is the
// exact text the page must show.
struct AmountCase {
  const char* typed;
  const char* city;
  const char* problem;
};

// Each text runs through ParseRechargeAmount first and the integer it yields goes to the check, so
// the rows pin both steps together. The step depends on the city: 60 is refused in 深圳, which takes
// multiples of 50, while 30 passes in 重庆, which takes multiples of 10.
TEST(RechargeRules, AmountIsReadAsAnIntegerAndChecked) {
  const AmountCase cases[] = {
      {"", "重庆", "请输入充值金额！"},
      {"0", "重庆", "请输入充值金额！"},
      {"-10", "重庆", "请输入充值金额！"},  // the edit lets one "-" through
      {"-", "深圳", "请输入充值金额！"},
      {"25", "深圳", "必须输入50的整数倍"},
      {"60", "深圳", "必须输入50的整数倍"},
      {"25", "重庆", "必须输入10的整数倍"},
      {"25", "绍兴", "必须输入10的整数倍"},
      {"50", "深圳", ""},
      {"100", "深圳", ""},
      {"100", "重庆", ""},
      {"100", "绍兴", ""},
      {"10-", "重庆", ""},  // reading stops at the "-"
      {" 30", "重庆", ""},
  };
  for (const AmountCase& c : cases) {
    EXPECT_EQ(RechargeAmountProblem(c.city, ParseRechargeAmount(c.typed)), c.problem)
        << "\"" << c.typed << "\" in " << c.city;
  }
}

// One row of the limit table: the card's balance before the load and the amount to add. An empty
// problem means the load is allowed.
struct LimitCase {
  const char* city;
  double balance;
  int amount;
  const char* problem;
};

TEST(RechargeRules, LimitsOnTheBalanceReadPassAtEquality) {
  const char* const over500 = "充值金额过大，超过卡内最大金额500元";
  const char* const over1000 = "充值金额过大，超过卡内最大金额1000元";
  const LimitCase cases[] = {
      {"绍兴", 450.00, 50, ""},
      {"绍兴", 450.00, 60, over500},
      {"绍兴", 450.01, 50, over500},
      {"重庆", 450.00, 60, ""},
      {"重庆", 900.00, 100, ""},
      {"重庆", 900.01, 100, over1000},
      {"深圳", 950.00, 50, ""},
      {"深圳", 950.00, 100, over1000},
      {"绍兴", 990.00, 20, over500},  // Shaoxing's own limit comes first
      {"重庆", -5.00, 10, ""},
      {"重庆", -5.01, 10, "卡内余额不足"},
      {"绍兴", -5.01, 10, "卡内余额不足"},
      {"重庆", 1.01, 999, over1000},
      {"重庆", 1.00, 999, ""},
  };
  for (const LimitCase& c : cases) {
    EXPECT_EQ(RechargeLimitProblem(c.city, c.balance, c.amount), c.problem)
        << c.city << " " << c.balance << " + " << c.amount;
  }
}

TEST(RechargeRules, ValuesAreShownWithTwoDecimals) {
  EXPECT_EQ(FormatYuan(100), "100.00元");
  EXPECT_EQ(FormatYuan(0), "0.00元");
  EXPECT_EQ(FormatYuan(-3.5), "-3.50元");
  EXPECT_EQ(FormatBalance(10), "10.00");
  EXPECT_EQ(FormatBalance(-0.5), "-0.50");
}

// Binary mode hands over the bytes as stored, with no line end translation, so a comparison also
// catches an unwanted carriage return.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(LoadReceipt, HoldsTheLinesOfTheLoadInGbkWithLineFeeds) {
  // The bytes are spelled out so that the check does not depend on the encoding this source is
  // compiled with. A hex escape takes in every hex digit after it, so a digit or a letter from a
  // to f must not directly follow one inside the same literal.
  const std::string expected =
      "\n      Tarvo\xB3\xE4\xD6\xB5"                                          // Tarvo充值
      "\n\xB3\xE4\xD6\xB5\xBF\xA8\xBA\xC5\xCE\xAA:31040000123"                // 充值卡号为:
      "\n\xB1\xBE\xB4\xCE\xB5\xC4\xBD\xBB\xD2\xD7\xBD\xF0\xB6\xEE\xCE\xAA:100.00\xD4\xAA"  // 本次的交易金额为:
      "\n\xB3\xE4\xD6\xB5\xC7\xB0\xBD\xF0\xB6\xEE\xCE\xAA:-3.50\xD4\xAA"      // 充值前金额为:
      "\n\xB3\xE4\xD6\xB5\xBA\xF3\xBD\xF0\xB6\xEE\xCE\xAA:96.50\xD4\xAA"      // 充值后金额为:
      "\n      \xB3\xE4\xD6\xB5\xB3\xC9\xB9\xA6!\n\n\n\n";                     // 充值成功!
  EXPECT_EQ(BuildReceiptText("31040000123", 100, -3.5, 96.5), expected);
}

// The search text is a plain literal, so it can match the receipt only when the compiler stores
// literals as GBK.
TEST(LoadReceipt, EmptyCardNumberKeepsItsLine) {
  const std::string text = BuildReceiptText("", 10, 0, 10);
  EXPECT_NE(text.find("\n充值卡号为:\n本次的交易金额为:10.00元\n"), std::string::npos);
}

// The old file is 500 bytes, longer than the receipt, so a write that did not truncate would leave
// a tail of x and fail the comparison.
TEST(LoadReceipt, FileIsReplacedWithExactlyTheText) {
  testing_support::TestAppFolder folder(false);
  const auto path = folder / kReceiptFileName;
  { std::ofstream(path) << std::string(500, 'x'); }
  const std::string text = BuildReceiptText("1", 10, 0, 10);
  ASSERT_EQ(WriteReceiptFile(path.string(), text), ReceiptWrite::Written);
  EXPECT_EQ(ReadBytes(path), text);
  // The parent folder is absent, and the writer has to report that rather than create it.
  EXPECT_EQ(WriteReceiptFile((folder / "missing" / kReceiptFileName).string(), text), ReceiptWrite::CannotCreate);
}

}  // namespace
