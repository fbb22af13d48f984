/*
 * Checks the conversions between hex and decimal text, and the four-digit length field, at the
 * edges of their fixed widths. Tables of input and expected text are run through a common callable
 * type, and a separate helper checks which error a refused input raises. The length cases with
 * Chinese text hold only while narrow literals are compiled as GBK.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

namespace {

using Conversion = std::function<std::string(const std::string&)>;

// One call of a conversion; the name is there for the failure message. The cases that must throw
// leave the expected text empty, as it is not read there.
struct ConversionCase {
  const char* function;
  Conversion convert;
  std::string input;
  std::string expected;
};

// The eight-character results are signed and the sign takes a place, so they reach from -9999999
// to 99999999. The LE forms take the lowest byte first: E8030000 is 0x000003E8, or 1000. The
// HexToDecShift5 results are the ten unsigned digits with their pairs in reverse order and 5 added
// to each digit modulo 10: 0000FFFF is 0000065535, reordered 3555060000, shifted 8000515555.
TEST(NumberConversions, GiveTheExactFixedForms) {
  const std::vector<ConversionCase> cases = {
      {"HexToDec8", HexToDec8, "FFFFFFFF", "-0000001"},
      {"HexToDec8", HexToDec8, "05F5E0FF", "99999999"},
      {"HexToDec8", HexToDec8, "FF676981", "-9999999"},
      {"HexToDec8", HexToDec8, "000003E8", "00001000"},
      {"HexToDec8", HexToDec8, "000003e8", "00001000"},
      // sscanf "%x" rules: blanks, sign, "0x", stop at the first other character.
      {"HexToDec8", HexToDec8, " 0x3E8", "00001000"},
      {"HexToDec8", HexToDec8, "3E8G0000", "00001000"},
      {"HexToDec8", HexToDec8, "-1", "-0000001"},
      {"HexToDec8", HexToDec8, "+10", "00000016"},
      {"HexToDec8", HexToDec8, "0xZ", "00000000"},
      {"HexToDec8", HexToDec8, "", "00000000"},
      {"HexToDec8", HexToDec8, "ZZ", "00000000"},
      {"HexLEToDecU", HexLEToDecU, "E8030000", "1000"},
      {"HexLEToDecU", HexLEToDecU, "01020304", "67305985"},
      {"HexLEToDecU", HexLEToDecU, "FFFFFFFF", "4294967295"},
      {"HexLEToDecU", HexLEToDecU, "00000000", "0"},
      {"HexLEToDec8", HexLEToDec8, "E8030000", "00001000"},
      {"HexLEToDec8", HexLEToDec8, "FFFFFFFF", "-0000001"},
      {"DecToHex8", DecToHex8, "1000", "000003E8"},
      {"DecToHex8", DecToHex8, "-1", "FFFFFFFF"},
      {"DecToHex8", DecToHex8, " +42x", "0000002A"},
      {"DecToHex8", DecToHex8, "abc", "00000000"},
      {"DecToHex8", DecToHex8, "4294967296", "00000000"},       // low 32 bits, as atoi
      {"DecToHex8", DecToHex8, "99999999999999999999", "FFFFFFFF"},  // saturates, as atoi
      {"HexToDecShift5", HexToDecShift5, "00000001", "5655555555"},
      {"HexToDecShift5", HexToDecShift5, "0000FFFF", "8000515555"},
      {"HexToDecShift5", HexToDecShift5, "12345678", "4143965058"},
      {"HexToDecShift5", HexToDecShift5, "FFFFFFFF", "4027414997"},
      {"HexToDecShift5", HexToDecShift5, "00000000", "5555555555"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.convert(c.input), c.expected) << c.function << "(" << c.input << ")";
}

// The error's text is the one of its code, whatever the table says.
void ExpectError(const std::function<void()>& call, int code, const std::string& what) {
  // Texts are compared, not codes. An exception of another type is not caught here and fails the
  // test.
  try {
    call();
    ADD_FAILURE() << what << " did not throw";
  } catch (const MyRunTimeError& error) {
    EXPECT_STREQ(error.what(), MyRunTimeError(code).what()) << what;
  }
}

TEST(NumberConversions, ThrowCardDataErrorInsteadOfAFieldOfTheWrongWidth) {
  const std::vector<ConversionCase> cases = {
      {"HexToDec8", HexToDec8, "05F5E100", ""},   // 100000000: nine digits
      {"HexToDec8", HexToDec8, "FF676980", ""},   // -10000000: nine characters
      {"HexToDec8", HexToDec8, "80000000", ""},
      {"HexToDec8", HexToDec8, "123456789", ""},  // wider than 32 bits
      {"HexLEToDec8", HexLEToDec8, "00E1F505", ""},
      {"HexLEToDecU", HexLEToDecU, "E80300", ""},
      {"HexLEToDecU", HexLEToDecU, "E803000000", ""},
      {"HexLEToDecU", HexLEToDecU, "", ""},
      {"HexLEToDec8", HexLEToDec8, "E803000", ""},
      {"HexLEToDec8", HexLEToDec8, "E80300000", ""},
      {"HexToDecShift5", HexToDecShift5, "0000001", ""},
      {"HexToDecShift5", HexToDecShift5, "000000001", ""},
  };
  for (const auto& c : cases) {
    ExpectError([&c] { c.convert(c.input); }, 14, std::string(c.function) + "(" + c.input + ")");
  }
}

// Bytes count, not characters: two Chinese characters give 4, and zero bytes count too. 9999 is
// the largest length that fits.
TEST(Len4, CountsGbkBytesInFourDigits) {
  EXPECT_EQ(Len4(""), "0000");
  EXPECT_EQ(Len4(std::string(31, 'x')), "0031");
  EXPECT_EQ(Len4("读卡"), "0004");
  EXPECT_EQ(Len4(std::string("\0\0", 2)), "0002");
  EXPECT_EQ(Len4(std::string(9999, 'x')), "9999");
}

TEST(Len4, ThrowsInsteadOfAFiveDigitField) {
  ExpectError([] { Len4(std::string(10000, 'x')); }, 850001, "Len4(10000 bytes)");
  ExpectError([] { Len4(std::string(123456, 'x')); }, 850001, "Len4(123456 bytes)");
}

}  // namespace
