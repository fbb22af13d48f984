/*
 * Checks the digest, character set and URL conversions byte by byte. Narrow literals here stand
 * for GBK text, while UTF-8 is spelled out in hex escapes, so an expected value does not depend on
 * how an editor shows it. The two character set directions are tested apart with named cases and
 * then against each other, and the URL tests build on the same three-byte UTF-8 form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/CommonFunc.h"

namespace {

// Makes a failed comparison readable when the bytes are not printable. The loop variable is
// unsigned because a negative char would index before the digits: 0xB6 must give 11 and 6.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

TEST(Digests, AreLowerCaseHexOfTheBytes) {
  EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // Hashes the GBK bytes of the text, not some other encoding of it.
  EXPECT_EQ(MD5Hex("读卡"), "bf2630ed817d5968e01a9fe8c0bd0977");
  EXPECT_EQ(DoubleMD5Hex("abc"), "ec0405c5aef93e771cd80e0db180b88b");
  EXPECT_EQ(HexEncode(std::string("\x00\xAB\xFF", 3)), "00abff");
}

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Found by GoogleTest through the namespace; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class AnsiToUtf8Cases : public testing::TestWithParam<TextCase> {};

TEST_P(AnsiToUtf8Cases, GivesTheServersThreeByteForm) {
  EXPECT_EQ(Hex(AnsiToUtf8(GetParam().input)), Hex(GetParam().expected));
}

// α is U+03B1, which splits into 0, 0x0E and 0x31 and so gives E0 8E B1. A literal is split after
// \xFF where a letter b or c follows, since the escape would otherwise take that letter as another
// hex digit. The case names become test names, so they must be unique and without blanks.
INSTANTIATE_TEST_SUITE_P(
    Forms, AnsiToUtf8Cases,
    testing::Values(TextCase{"Ascii", "ok 1\t", "ok 1\t"},
                    TextCase{"Chinese", "中 a", "\xE4\xB8\xAD a"},
                    // Below U+0800 still three bytes (strict UTF-8 would use two).
                    TextCase{"GreekBelow800", "α", "\xE0\x8E\xB1"},
                    TextCase{"SectionSignBelow800", "§x", "\xE0\x82\xA7x"},
                    TextCase{"LoneLeadAtEnd", "a\xB6", "a?"},
                    TextCase{"BadTrailByteIsOneMark", "\xA1\xFF" "b", "?b"},
                    TextCase{"AsciiAfterBadLeadSurvives", "\xA1 b", "? b"},
                    TextCase{"InvalidLead", "\xFF" "c", "?c"}),
    [](const auto& info) { return std::string(info.param.name); });

class Utf8ToAnsiCases : public testing::TestWithParam<TextCase> {};

TEST_P(Utf8ToAnsiCases, DecodesWithoutReadingPastTheEnd) {
  EXPECT_EQ(Hex(Utf8ToAnsi(GetParam().input)), Hex(GetParam().expected));
}

// A sequence cut short gives one mark however many of its bytes are present, and the character
// after it is kept. Bytes that cannot start a sequence give a mark each, hence five for F8 88 80
// 80 80.
INSTANTIATE_TEST_SUITE_P(
    Forms, Utf8ToAnsiCases,
    testing::Values(TextCase{"Ascii", "ok 1", "ok 1"},
                    TextCase{"ThreeByte", "\xE8\xAF\xBB\xE5\x8D\xA1!", "读卡!"},
                    TextCase{"OverlongThreeByteOfTheServer", "\xE0\x8E\xB1", "α"},
                    TextCase{"TwoByte", "\xCE\xB1z", "αz"},
                    TextCase{"FourByteHasNoGbkForm", "\xF0\x9F\x98\x80" "a", "?a"},
                    TextCase{"NoGbkForm", "\xE0\xB8\x81", "?"},
                    TextCase{"Surrogate", "\xED\xA0\x80", "?"},
                    TextCase{"CutAtEndAfterTwo", "a\xE8\xAF", "a?"},
                    TextCase{"CutAtEndAfterOne", "a\xE8", "a?"},
                    TextCase{"CutTwoByte", "\xCE", "?"},
                    TextCase{"CutFourByte", "\xF0\x9F\x98", "?"},
                    TextCase{"CutBeforeAscii", "\xE8\xAFx\xCE\xB1", "?xα"},
                    TextCase{"StrayContinuation", "\x80" "a", "?a"},
                    TextCase{"InvalidLead", "\xF8\x88\x80\x80\x80", "?????"}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds only if the decoder accepts the overlong three-byte form: a strict one would reject α, §
// and °.
TEST(Utf8ToAnsi, ReadsBackWhatAnsiToUtf8Wrote) {
  const std::string gbk = "读卡失败 α§° а ok-1.5";
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(gbk)), gbk);
}

TEST(Utf8ToAnsi, SurvivesEveryShortByteString) {
  // Every string of up to two bytes, and three-byte strings over the lead
  // and boundary bytes: no crash, no read past the end (sanitizer build).
  std::vector<unsigned char> probes = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                       0xED, 0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xFF};
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      EXPECT_LE(Utf8ToAnsi(two).size(), 4u);
    }
  }
  // 16 probes make 4096 strings. The ceiling of six allows two GBK bytes for each input byte, and
  // even three zero bytes must leave some output.
  for (const auto a : probes)
    for (const auto b : probes)
      for (const auto c : probes) {
        const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        const std::string out = Utf8ToAnsi(three);
        EXPECT_FALSE(out.empty());
        EXPECT_LE(out.size(), 6u);
      }
}

// The second pass turns each % into %25 and the + into %2B.
TEST(UrlEncode, EncodesTwiceSoPercentAndPlusAreEncodedAgain) {
  EXPECT_EQ(UrlEncodeUtf8("中 a"), "%E4%B8%AD+a");
  EXPECT_EQ(UrlEncode("中 a"), "%25E4%25B8%25AD%2Ba");
}

TEST(UrlEncode, KeepsOnlyLettersAndDigits) {
  EXPECT_EQ(UrlEncodeUtf8("Az09"), "Az09");
  EXPECT_EQ(UrlEncodeUtf8("-_.~*/%+"), "%2D%5F%2E%7E%2A%2F%25%2B");
  EXPECT_EQ(UrlEncodeUtf8(" \t\n\v\f\r"), "++++++");
  EXPECT_EQ(UrlEncodeUtf8("α"), "%E0%8E%B1");  // three-byte form, upper-case hex
}

TEST(UrlDecode, DecodesOnceSoAnEncodedTextKeepsOneLevel) {
  EXPECT_EQ(UrlDecode("%25E4%25B8%25AD%2Ba"), "%E4%B8%AD+a");
  EXPECT_EQ(UrlDecode(UrlDecode("%25E4%25B8%25AD%2Ba")), "中 a");
  EXPECT_EQ(UrlDecode(UrlEncodeUtf8("读卡 ok-1.5 α")), "读卡 ok-1.5 α");
}

// A percent that starts no valid pair is copied alone and reading goes on at the next character,
// so in %%41 the second percent still decodes to A.
TEST(UrlDecodeRaw, CopiesAPercentWithoutTwoHexDigits) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%41%6a+b", "Aj b"}, {"%4", "%4"}, {"100%", "100%"}, {"%G1", "%G1"},
      {"%%41", "%A"},       {"%4%41", "%4A"}, {"%ff", "\xFF"}, {"", ""}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(Hex(UrlDecodeRaw(input)), Hex(expected)) << input;
}

TEST(UrlDecodeToAnsi, StopsAtTheFirstZeroByte) {
  EXPECT_EQ(UrlDecodeToAnsi("ab%00cd"), "ab");
  EXPECT_EQ(UrlDecodeToAnsi("%E8%AF%BB%E5%8D%A1"), "读卡");
  EXPECT_EQ(UrlDecodeToAnsi("%E8%AF"), "?");  // cut sequence
}

}  // namespace
