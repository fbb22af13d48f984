/*
 * Checks the Chinese message that an error object carries for an integer or textual code, in
 * places down to its GBK bytes. A code goes into the constructor of MyRunTimeError or
 * PhoneRunTimeError, the text is looked up there, and the tests read it back through what(); some
 * call the table functions directly. The lookup also depends on one shared setting, the source
 * installed by SetCardSystemCodeSource, so that source has to be in place before the error is
 * built. Tests that install one use the ErrorTextTest fixture, which removes it afterwards; the
 * plain TEST cases run without one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "terminal/ErrorText.h"
#include "terminal/MyRunTimeError.h"

namespace {

// Writes two upper-case digits per byte, high half first: 0xB6 gives digits[11] and digits[6],
// "B6". The loop variable is unsigned because GBK bytes lie above 0x7F; as a signed char they
// would turn negative and index in front of the digit table.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// Each test states the card system of the current city; none leaks out.
class ErrorTextTest : public ::testing::Test {
 protected:
  // GoogleTest runs this even after a failed assertion, so the next test starts with no card
  // system whatever happened here.
  void TearDown() override { SetCardSystemCodeSource(nullptr); }
  static void UseCardSystem(const std::string& yktno) {
    // The lambda holds its own copy of the code. It is called long after this function has
    // returned, when a reference to the argument, often a temporary made from a literal, would
    // dangle.
    SetCardSystemCodeSource([yktno] { return yktno; });
  }
};

// The hex strings were computed outside the build (iconv to GBK), so a wrong
// character, full-width sign or blank shows here even if the source looks right.
TEST(ErrorText, LocalCodesGiveTheirExactGbkBytes) {
  struct Case {
    int code;
    const char* hex;
  };
  // Codes 5, 6 and 7 share one text. In the row for 14 the comma is the single byte 2C and the end
  // is 21 three times, while 17 has the two-byte full-width signs A3AC and A3A1; on screen the two
  // kinds are easily confused.
  const Case cases[] = {
      {5, "B6C1BFA8CAA7B0DC"},  // 读卡失败
      {6, "B6C1BFA8CAA7B0DC"},
      {7, "B6C1BFA8CAA7B0DC"},
      // 卡片数据异常,请联系通卡公司!!! : ASCII comma and exclamation marks
      {14, "BFA8C6ACCAFDBEDDD2ECB3A32CC7EBC1AACFB5CDA8BFA8B9ABCBBE212121"},
      {15, "B9CCBCFEB0E6B1BEB9FDB5CD"},              // 固件版本过低
      {16, "D2F8D0D0B6A9B5A5C4A9D6A7B8B6A3A1"},      // 银行订单末支付！ with 末, not 未
      {17, "D4ADC3DCC2EBB4EDCEF3A3ACC7EBD6D8D0C2CAE4C8EBA3A1"},  // 原密码错误，请重新输入！
      {840006, "D0E8D2AACBF8BFA8"},                  // 需要锁卡
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(MyRunTimeError(c.code).what()), c.hex) << c.code;
  }
}

// Codes 011010 and 011012 report a failed read, 011011 and 011013 a failed write. The loop covers
// no card system (the empty string) and four cities, so a city-specific row added for one of these
// codes by mistake would show up here.
TEST_F(ErrorTextTest, MifareContractTextsAreTheSameInEveryCity) {
  const char* read = "4D31B6C1BFA8D2ECB3A3A3ACC7EBC1AACFB5CDA8BFA8B9ABCBBEA3A1";   // M1读卡异常，请联系通卡公司！
  const char* write = "4D31D0B4BFA8D2ECB3A3A3ACC7EBC1AACFB5CDA8BFA8B9ABCBBEA3A1";  // M1写卡异常，请联系通卡公司！
  for (const char* yktno : {"", "518000", "361000", "643000", "266000"}) {
    UseCardSystem(yktno);
    EXPECT_EQ(Hex(MyRunTimeError(std::string("011010")).what()), read) << yktno;
    EXPECT_EQ(Hex(MyRunTimeError(std::string("011012")).what()), read) << yktno;
    EXPECT_EQ(Hex(MyRunTimeError(std::string("011011")).what()), write) << yktno;
    EXPECT_EQ(Hex(MyRunTimeError(std::string("011013")).what()), write) << yktno;
  }
}

// The same code is looked up under different card systems. A row made for the current system wins;
// otherwise the code's general text applies, and a code that has no general text ends in the
// unknown-error text with the code appended. For 011009, 518000 and 361000 each have their own
// text, while the empty string and the near misses 51800 and 5180000 get the general one.
TEST_F(ErrorTextTest, CardSystemChoosesTheTextOfItsOwnRows) {
  struct Case {
    const char* code;
    const char* yktno;
    const char* expected;
  };
  const Case cases[] = {
      {"011005", "518000", "卡片余额不足！"},
      {"011005", "361000", "卡片交易金额异常！！"},
      {"011005", "", "卡片交易金额异常！！"},
      {"011006", "518000", "卡片数据无效！"},
      {"011006", "361000", "卡片数据无效！"},
      {"011006", "643000", "卡类型无效，请联系通卡公司！"},
      {"011007", "361000", "交易金额过大！"},
      {"011007", "518000", "卡片已锁卡，请联系通卡公司！"},
      {"011008", "518000", "卡片余额超限！"},
      {"011008", "361000", "余额不足！"},
      {"011008", "266000", "Tarvo终端未启用"},
      {"011009", "518000", "卡密钥无效！"},
      {"011009", "361000", "暂不支持该卡交易！"},
      {"011009", "643000", "暂不支持的卡类型！"},
      {"011009", "", "一卡通通讯错误！"},
      {"011009", "51800", "一卡通通讯错误！"},    // whole-string comparison
      {"011009", "5180000", "一卡通通讯错误！"},
      // Rows that only one card system has: elsewhere nothing matches.
      {"011022", "361000", "黑卡,请联系通卡公司！"},
      {"011022", "518000", "未知错误，错误码011022"},
      {"011022", "", "未知错误，错误码011022"},
      {"011023", "361000", "充值黑卡，请联系通卡公司！"},
      {"011023", "643000", "未知错误，错误码011023"},
      {"011024", "361000", "卡片已停用，请联系通卡公司！"},
      {"011024", "518000", "未知错误，错误码011024"},
      // Card company answers, reached through the prefix.
      {"012018", "266000", "CPU卡数据错误"},
      {"012018", "518000", "获取流水文件出错"},
      {"012018", "361000", "读卡器操作失败"},
      {"012019", "266000", "交易数据记录错误"},
      {"012019", "518000", "系统拒绝新交易"},
      {"012019", "", "系统日切失败，无法交易"},
      {"012020", "266000", "取流水错误"},
      {"012020", "518000", "读卡器状态码异常"},
      {"012020", "643000", "请持卡人与发卡银行联系"},
      {"012021", "518000", "交易金额异常"},
      {"012021", "266000", "通卡商户号无效"},
      {"012022", "518000", "额度异常"},
      {"012022", "266000", "此卡被没收"},
      {"012023", "518000", "签到签退状态异常"},
      {"012023", "", "持卡人认证失败"},
      {"012024", "518000", "通卡系统处理失败"},
      {"012024", "361000", "显示部分批准金额，提示操作员"},
      {"012050", "518000", "交易处理繁忙"},
      {"012050", "", "密码错误次数超限"},
  };
  for (const Case& c : cases) {
    // Replaces the source of the previous row. It has to come before the constructor in the next
    // statement, because that is where the source is asked.
    UseCardSystem(c.yktno);
    EXPECT_STREQ(MyRunTimeError(std::string(c.code)).what(), c.expected) << c.code << " in " << c.yktno;
  }
}

TEST_F(ErrorTextTest, CardCompanyTextIsTheSameThroughEitherFunction) {
  UseCardSystem("266000");
  EXPECT_EQ(GetCardCompanyErrorText("012018"), "CPU卡数据错误");
  // Shows the routing: the general function hands a code beginning with 012 to the card company
  // table and returns its answer unchanged, including the choice made by card system.
  EXPECT_EQ(GetServerErrorText("012018"), GetCardCompanyErrorText("012018"));
}

// Covers both stages of the lookup under a fixed card system. Full codes such as 000001 and 100001
// have rows of their own; others are passed on by their first digits, 012008 to the card company
// table, 020023 to the load host table and 830003 to the client table. A code unknown there too,
// such as 012999, comes back in the default text.
TEST_F(ErrorTextTest, ServerCodesWithoutARowGoOnByPrefix) {
  UseCardSystem("518000");
  struct Case {
    const char* code;
    const char* expected;
  };
  // These literals match only if the compiler stores them as GBK: the text of 000001 is expected
  // here as a literal and further down as GBK bytes, and both tests must pass. The rows "0000011"
  // and "000001 " show that a code is neither shortened nor trimmed before it is compared.
  const Case cases[] = {
      {"", "未知错误，错误码"},
      {"0", "未知错误，错误码0"},
      {"01", "未知错误，错误码01"},  // shorter than the prefixes
      {"8", "未知错误，错误码8"},
      {"012999", "未知错误，错误码012999"},
      {"020099", "未知错误，错误码020099"},
      {"899999", "未知错误，错误码899999"},
      {"999999", "未知错误，错误码999999"},
      {"0000011", "未知错误，错误码0000011"},  // no prefix match on rows
      {"000001 ", "未知错误，错误码000001 "},
      {"000001", "前置系统错误"},
      {"100001", "系统错误"},
      {"012008", "报文不可解析"},
      {"012034", "作弊卡,呑卡"},
      {"020023", "卡操作异常- 写钱包成功"},
      {"020050", "卡片数据加密失败"},
      {"800001", "网络错误 连接服务器错误"},
      {"830003", "设备错误 设备不在工作状态"},
      {"860006", "接口调用错误 MD5签名不正确"},
  };
  for (const Case& c : cases) {
    // The quotes in the failure message keep the empty code and the one with a trailing blank
    // readable.
    EXPECT_STREQ(MyRunTimeError(std::string(c.code)).what(), c.expected) << '"' << c.code << '"';
  }
}

// Calling a sub-table directly skips the choice by prefix. A code that belongs to a neighbouring
// table must then give the default text, not the neighbour's row: 020023 is unknown to the card
// company table but known to the load host table.
TEST(ErrorText, EachSubTableKnowsOnlyItsOwnCodes) {
  EXPECT_EQ(GetCardCompanyErrorText("020023"), "未知错误，错误码020023");
  EXPECT_EQ(GetLoadHostErrorText("012008"), "未知错误，错误码012008");
  EXPECT_EQ(GetClientErrorText("000001"), "未知错误，错误码000001");
  EXPECT_EQ(GetLoadHostErrorText("020023"), "卡操作异常- 写钱包成功");
  EXPECT_EQ(GetClientErrorText("850002"), "系统错误 未知异常");
}

TEST(ErrorText, ClientCodeFromIntegerAndFromTextDiffer) {
  // Built from the integer, a client code without a local row gets the
  // default text; built from the front-end's text it reaches the code book.
  EXPECT_STREQ(MyRunTimeError(800006).what(), "其它未定义错误");
  EXPECT_STREQ(MyRunTimeError(std::string("800006")).what(), "未知错误，错误码800006");
  EXPECT_STREQ(MyRunTimeError(830003).what(), "其它未定义错误");
  EXPECT_STREQ(MyRunTimeError(std::string("830003")).what(), "设备错误 设备不在工作状态");
  EXPECT_STREQ(MyRunTimeError(800001).what(), "连接网络错误");
  EXPECT_STREQ(MyRunTimeError(std::string("800001")).what(), "网络错误 连接服务器错误");
  EXPECT_EQ(Hex(MyRunTimeError(850002).what()), "C6E4CBFCCEB4B6A8D2E5B4EDCEF3");  // 其它未定义错误
  // None of these has a local row. 18 lies just past 17 and 840005 just before 840006, which both
  // have one, so a range test in place of exact comparison would fail here.
  for (int code : {0, -1, 18, 810001, 820003, 840005, 860001}) {
    EXPECT_STREQ(MyRunTimeError(code).what(), "其它未定义错误") << code;
  }
}

// The blank is part of the expected text, seen as the final byte 20. Code 012055 has the same
// words without it, so trimming the rows or merging the two would break this test.
TEST(ErrorText, CardCompanyCode012063KeepsItsTrailingBlank) {
  const std::string with_blank = GetServerErrorText("012063");
  EXPECT_EQ(Hex(with_blank), "BEDCBEF8A3ACBDBBBBBBD6D0D0C4D2ECB3A3A3ACC7EBC9D4BAF3D6D8CAD420");
  EXPECT_EQ(with_blank, GetServerErrorText("012055") + " ");
}

// The two exception classes use separate code books: 000001 is a system error of the front end for
// MyRunTimeError but a missing or disabled merchant for PhoneRunTimeError. The class thrown must
// therefore match the server that sent the code.
TEST(ErrorText, FrontEndAndApplicationServerReadTheSameCodeDifferently) {
  EXPECT_EQ(Hex(MyRunTimeError(std::string("000001")).what()), "C7B0D6C3CFB5CDB3B4EDCEF3");  // 前置系统错误
  EXPECT_EQ(Hex(PhoneRunTimeError("000001").what()),
            "CEDEB4CBC9CCBBA7D0C5CFA2BBF2C9CCBBA7D2D1CDA3D3C3");  // 无此商户信息或商户已停用
  EXPECT_STREQ(PhoneRunTimeError("000024").what(), "当前的客户端版本过低,请下载安装最新的客户端");
  EXPECT_STREQ(PhoneRunTimeError("000018").what(), "绑定nfc/pos失败");
  // Application-server codes have no prefix dispatch.
  EXPECT_STREQ(PhoneRunTimeError("800001").what(), "未知错误，错误码800001");
  EXPECT_STREQ(PhoneRunTimeError("012001").what(), "未知错误，错误码012001");
  EXPECT_STREQ(PhoneRunTimeError("").what(), "未知错误，错误码");
}

// Follows one error through two handlers. The inner one receives the derived object by reference,
// as the dynamic_cast proves, and throws a new MyRunTimeError copied from it. The derived type is
// lost in that copy, yet the text survives, because it was settled at construction and is not
// looked up again in the front end's table.
TEST(MyRunTimeError, PhoneErrorCaughtAsBaseKeepsItsOwnTextWhenThrownOn) {
  bool caught_again = false;
  try {
    try {
      throw PhoneRunTimeError("000013");
    } catch (const MyRunTimeError& error) {
      EXPECT_STREQ(error.what(), "用户名或密码错误");
      EXPECT_NE(dynamic_cast<const PhoneRunTimeError*>(&error), nullptr);
      throw MyRunTimeError(error);  // a copy of the base part only
    }
  } catch (const std::runtime_error& error) {
    // Expectations inside a handler that does not run would pass unnoticed; the flag makes sure
    // this one was reached.
    caught_again = true;
    EXPECT_STREQ(error.what(), "用户名或密码错误");
  }
  EXPECT_TRUE(caught_again);
}

// The text is stored in the object, so a later change of card system leaves an existing error
// alone and affects just those built afterwards. With the source removed, 011022 loses its row,
// which exists for 361000 but not in general.
TEST_F(ErrorTextTest, TextIsFixedWhenTheErrorIsBuilt) {
  UseCardSystem("518000");
  const MyRunTimeError built_in_shenzhen(std::string("011005"));
  UseCardSystem("361000");
  EXPECT_STREQ(built_in_shenzhen.what(), "卡片余额不足！");
  EXPECT_STREQ(MyRunTimeError(std::string("011005")).what(), "卡片交易金额异常！！");
  SetCardSystemCodeSource(nullptr);
  EXPECT_STREQ(MyRunTimeError(std::string("011022")).what(), "未知错误，错误码011022");
}

TEST_F(ErrorTextTest, ThrowingSourceCountsAsNoCardSystem) {
  // The return type has to be written out: the body only throws, so it would be deduced as void
  // and the lambda would not fit a source that returns a string. The exception must be swallowed
  // during the lookup, since it would otherwise escape while another error is being built.
  SetCardSystemCodeSource([]() -> std::string { throw std::runtime_error("no city yet"); });
  EXPECT_STREQ(MyRunTimeError(std::string("011009")).what(), "一卡通通讯错误！");
  EXPECT_STREQ(MyRunTimeError(std::string("011023")).what(), "未知错误，错误码011023");
}

// Three threads build errors without pause while the main thread swaps the source. Whatever the
// timing, each text must be one of the three complete answers for 011009: that of 518000, that of
// 361000 or the general one.
TEST_F(ErrorTextTest, SourceMayBeReplacedWhileOtherThreadsBuildErrors) {
  std::atomic<bool> stop{false};
  std::atomic<int> running{0};
  std::atomic<int> bad{0};
  std::vector<std::thread> builders;
  for (int i = 0; i < 3; ++i) {
    builders.emplace_back([&] {
      ++running;
      while (!stop) {
        // Copied into a string at once, because what() points into a temporary that is gone after
        // this statement.
        const std::string text = MyRunTimeError(std::string("011009")).what();
        if (text != "卡密钥无效！" && text != "暂不支持该卡交易！" && text != "一卡通通讯错误！") {
          ++bad;
        }
      }
    });
  }
  // Waits until all three builders have started; otherwise the 2000 swaps might be over before any
  // lookup runs beside them.
  while (running < 3) {
    std::this_thread::yield();
  }
  for (int i = 0; i < 2000; ++i) {
    // Cycles through two cities and no source. The last round is i = 1999, and 1999 % 3 is 1, so
    // 361000 is still installed at the end and TearDown clears it.
    switch (i % 3) {
      case 0: UseCardSystem("518000"); break;
      case 1: UseCardSystem("361000"); break;
      default: SetCardSystemCodeSource(nullptr); break;
    }
  }
  // Must be set before the joins, as the builders loop until they see it. The joins in turn must
  // come before the test returns, because the threads use its locals by reference.
  stop = true;
  for (std::thread& builder : builders) {
    builder.join();
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
