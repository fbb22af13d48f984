/*
 * Checks conversion between GBK and UTF-8 or UTF-16; the Chinese narrow literals serve as GBK
 * input and expected output, so the tests hold only if the compiler encodes them that way.
 */
#include <gtest/gtest.h>

#include "platform/text/Gbk.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte such as 0xB6 gives the indexes 11 and 6, not a negative one.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

TEST(Gbk, NarrowLiteralsCompileAsGbk) {
  // Computed independently from the GBK code chart.
  EXPECT_EQ(Hex("读卡失败"), "B6C1BFA8CAA7B0DC");
  EXPECT_EQ(Hex("末"), "C4A9");
}

TEST(Gbk, ConvertsBothWaysAndMarksWhatHasNoCounterpart) {
  const std::string utf8 = "\xE8\xAF\xBB\xE5\x8D\xA1 ok";  // 读卡 ok
  EXPECT_EQ(platform::Utf8ToGbk(utf8), "读卡 ok");
  EXPECT_EQ(platform::GbkToUtf8("读卡 ok"), utf8);
  EXPECT_EQ(platform::GbkToUtf8("a\xB6"), "a?");            // lone lead byte at the end
  // One mark for each byte without a counterpart: two here, four below.
  EXPECT_EQ(platform::Utf8ToGbk("\xE8\xAF"), "??");         // truncated UTF-8
  EXPECT_EQ(platform::Utf8ToGbk("\xF0\x9F\x98\x80"), "????");  // no GBK form
}

TEST(Gbk, SingleCharacters) {
  char16_t unit = 0;
  std::size_t used = 0;
  ASSERT_TRUE(platform::GbkCharToUtf16("读", unit, used));
  EXPECT_EQ(unit, u'读');
  EXPECT_EQ(used, 2u);
  EXPECT_FALSE(platform::GbkCharToUtf16("\xB6", unit, used));
  std::string gbk;
  ASSERT_TRUE(platform::Utf16CharToGbk(u'卡', gbk));
  EXPECT_EQ(gbk, "卡");
  // Half a surrogate pair is no character by itself.
  EXPECT_FALSE(platform::Utf16CharToGbk(u'\xD800', gbk));
}

}  // namespace
