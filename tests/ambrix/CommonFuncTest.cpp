/*
 * Checks the control's small helpers: number and width conversions, number recognition, digests,
 * the work date and the reading of settings. The conversions run as tables through one loop that
 * reports a mismatch and goes on. Two groups touch state of the whole process and put it back: the
 * locale test through an object that restores the old locale, the work date tests through a reset
 * of the globals before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ambrix/CommonFunc.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/ControlSettings.h"
#include "platform/settings/OperatorSettings.h"
#include "support/FakeTime.h"
#include "support/TestAppFolder.h"

namespace {

using Convert = std::function<std::string(const std::string&)>;

struct TextCase {
  const char* function;
  Convert convert;
  std::string input;
  std::string expected;
};

void ExpectAll(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases)
    EXPECT_EQ(c.convert(c.input), c.expected) << c.function << "(\"" << c.input << "\") of " << c.input.size();
}

std::string Chars(std::size_t count) { return std::string(count, 'A'); }

// Worked through, 0A1B2C3D is 169552957, or 0169552957 in ten digits. Adding 5 to each digit
// without carry gives 5614007402, and its pairs taken from the end give 0274001456. HexToDec8
// reads 32 bits as signed, and a minus sign uses one of the eight places, so its range runs from
// -9999999 to 99999999.
TEST(ControlHelpers, NumberConversionsGiveTheExactForms) {
  ExpectAll({
      // Digits moved by 5, pairs from the least significant, higher digit first.
      {"HexToDecShift5", ambrix::HexToDecShift5, "00000001", "5655555555"},
      {"HexToDecShift5", ambrix::HexToDecShift5, "0000FFFF", "8000515555"},
      {"HexToDecShift5", ambrix::HexToDecShift5, "0A1B2C3D", "0274001456"},
      {"HexToDecShift5", ambrix::HexToDecShift5, "FFFFFFFF", "4027414997"},
      {"HexToDecShift5", ambrix::HexToDecShift5, "0", "5555555555"},           // no length rule of its own
      {"HexToDecShift5", ambrix::HexToDecShift5, "100000000", ""},             // beyond 32 bits
      {"HexToDec8", ambrix::HexToDec8, "000003E8", "00001000"},
      {"HexToDec8", ambrix::HexToDec8, "05F5E0FF", "99999999"},
      {"HexToDec8", ambrix::HexToDec8, "FFFFFFFF", "-0000001"},
      {"HexToDec8", ambrix::HexToDec8, "FF676981", "-9999999"},
      {"HexToDec8", ambrix::HexToDec8, " 0x3e8", "00001000"},
      {"HexToDec8", ambrix::HexToDec8, "ZZ", "00000000"},
      // Values whose "%08d" would be wider than 8 characters: no field at all.
      {"HexToDec8", ambrix::HexToDec8, "05F5E100", ""},
      {"HexToDec8", ambrix::HexToDec8, "FF67697F", ""},
      {"HexToDec8", ambrix::HexToDec8, "7FFFFFFF", ""},
  });
}

// The length helpers are tried at the last value that fits and the first that does not: 510 hex
// characters are 255 bytes, FF, while 512 are 256 bytes and give an empty text. PadRight20
// differs, as it returns a text over 20 characters unchanged.
TEST(ControlHelpers, WidthFieldsAtTheirLimits) {
  ExpectAll({
      {"Len4", ambrix::Len4, "", "0000"},
      {"Len4", ambrix::Len4, Chars(31), "0031"},
      {"Len4", ambrix::Len4, Chars(9999), "9999"},
      {"Len4", ambrix::Len4, Chars(10000), ""},
      {"LenHex4", ambrix::LenHex4, Chars(26), "001A"},
      {"LenHex4", ambrix::LenHex4, Chars(0xFFFF), "FFFF"},
      {"LenHex4", ambrix::LenHex4, Chars(0x10000), ""},
      {"LenHex2", ambrix::LenHex2, Chars(26), "1A"},
      {"LenHex2", ambrix::LenHex2, Chars(255), "FF"},
      {"LenHex2", ambrix::LenHex2, Chars(256), ""},
      {"HalfLenHex2", ambrix::HalfLenHex2, Chars(26), "0D"},
      {"HalfLenHex2", ambrix::HalfLenHex2, Chars(510), "FF"},
      {"HalfLenHex2", ambrix::HalfLenHex2, Chars(512), ""},
      {"HalfLenHex2", ambrix::HalfLenHex2, Chars(25), ""},  // no byte count of an odd hex text
      {"PadRight20", ambrix::PadRight20, "3104000012345678", "3104000012345678    "},
      {"PadRight20", ambrix::PadRight20, "", std::string(20, ' ')},
      {"PadRight20", ambrix::PadRight20, "12345678901234567890", "12345678901234567890"},
      {"PadRight20", ambrix::PadRight20, "123456789012345678901", "123456789012345678901"},
  });
  // 100 separates the two: its three decimal digits leave IntDec2 empty, while in hex it still
  // fits as 64. A negative value gives an empty text in both.
  const struct {
    int value;
    std::string dec2;
    std::string hex2;
  } numbers[] = {{0, "00", "00"}, {9, "09", "09"}, {99, "99", "63"}, {100, "", "64"},
                 {255, "", "FF"}, {256, "", ""},   {-1, "", ""}};
  for (const auto& n : numbers) {
    EXPECT_EQ(ambrix::IntDec2(n.value), n.dec2) << n.value;
    EXPECT_EQ(ambrix::IntHex2(n.value), n.hex2) << n.value;
  }
}

// The host's locale for the life of the object: a decimal comma and a point
// between thousands, for both the C++ streams and the C library.
class GermanLocale {
 public:
  // std::locale throws runtime_error when the host lacks the named locale; the global one is then
  // unchanged and set_ stays false.
  GermanLocale() {
    try {
      previous_ = std::locale::global(std::locale("de_DE.UTF-8"));
      set_ = true;
    } catch (const std::runtime_error&) {
    }
  }
  ~GermanLocale() {
    if (set_) std::locale::global(previous_);
  }
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;
  bool Set() const { return set_; }

 private:
  std::locale previous_;
  bool set_ = false;
};

// The table runs twice. Under the German locale a parser that follows the global locale would take
// 12,5 as a number, and the second pass would catch it.
TEST(ControlHelpers, IsNumericTakesOneNumberWithBlanksAroundWhateverTheHostsLocale) {
  const struct {
    const char* text;
    bool numeric;
  } cases[] = {
      {"00001000", true}, {"1e3", true},   {"-5", true},    {" 12 ", true},   {"0000.001", true},
      {"1000.000", true}, {"+7", true},    {"12a", false},  {"0x10", false},  {"", false},
      {"   ", false},     {"1 2", false},  {"-", false},    {"175A", false},  {"1e", false},
      {"12,5", false},    {"1,000", false}, {"0,5", false}, {"1.000,5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ambrix::IsNumeric(c.text), c.numeric) << '"' << c.text << '"';

  // A host that reads numbers with a decimal comma and a point between thousands.
  const GermanLocale german;
  if (!german.Set()) GTEST_SKIP() << "no de_DE.UTF-8 locale: scripts/setup generates it";
  // A stream takes the global locale when it is constructed, so this one must come after the
  // switch. Reading 12.5 proves that the switch is in force; otherwise the second pass would show
  // nothing new.
  std::istringstream local("12,5");
  double read = 0;
  ASSERT_TRUE(local >> read);
  ASSERT_EQ(read, 12.5);
  for (const auto& c : cases)
    EXPECT_EQ(ambrix::IsNumeric(c.text), c.numeric) << '"' << c.text << "\" under de_DE.UTF-8";
}

TEST(ControlHelpers, DigestsAreLowerCaseHex) {
  EXPECT_EQ(ambrix::MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(ambrix::MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  // The leading zero byte must come out as 00: HexEncode goes by the given length, not by a
  // terminator.
  const unsigned char bytes[] = {0x00, 0xAB, 0x10, 0xFF, 0x7E};
  EXPECT_EQ(ambrix::HexEncode(bytes, sizeof bytes), "00ab10ff7e");
  EXPECT_EQ(ambrix::HexEncode(bytes, 0), "");
}

class WorkDateTest : public testing::Test {
 protected:
  // The work date is a global, so a date set by one test would otherwise reach the next.
  void SetUp() override { ambrix::ResetControlGlobals(ambrix::ControlSettings{}); }
  void TearDown() override { ambrix::ResetControlGlobals(ambrix::ControlSettings{}); }
  testing_support::FakeTime time_;
};

// The clock is set after SetUp has reset the globals, so the date is taken at the first
// GetDateTime and then kept. Three seconds after 23:59:58 the time part is 000001, but the date
// part is still 20240228 until SetWorkDate replaces it.
TEST_F(WorkDateTest, StartsWithTodayAndThenFollowsTheReplies) {
  time_.SetLocalTime(2024, 2, 28, 23, 59, 58);
  EXPECT_EQ(ambrix::GetDateTime(), "20240228235958");
  time_.Advance(std::chrono::seconds(3));  // past midnight: the date stays
  EXPECT_EQ(ambrix::GetDateTime(), "20240228000001");
  ASSERT_TRUE(ambrix::SetWorkDate("20240301"));
  EXPECT_EQ(ambrix::GetDateTime(), "20240301000001");
}

// 2024 is a leap year and 2023 is not, so February 29 passes for the first alone. Texts such as
// "2024 615" and "-2024061" have eight characters, which shows that the length is not enough. A
// date before the current one is taken too.
TEST_F(WorkDateTest, TakesOnlyRealDatesOfEightDigits) {
  ASSERT_TRUE(ambrix::SetWorkDate("20230615"));
  const struct {
    const char* date;
    bool taken;
  } cases[] = {
      {"20240229", true},   {"20230229", false}, {"19991231", true},  {"20241301", false}, {"20240431", false},
      {"20240100", false},  {"00000101", false}, {"2024061", false},  {"202406150", false}, {"2024 615", false},
      {"2024A615", false},  {"", false},         {"-2024061", false},
  };
  // Follows the last date taken, so that a refusal is also checked to leave the work date alone.
  std::string current = "20230615";
  for (const auto& c : cases) {
    EXPECT_EQ(ambrix::SetWorkDate(c.date), c.taken) << c.date;
    if (c.taken) current = c.date;
    EXPECT_EQ(ambrix::GetWorkDate(), current) << c.date;
  }
}

TEST(ControlSettingsTest, MalformedValuesStayEmpty) {
  const testing_support::TestAppFolder folder(false);
  const std::string file = (folder / "ambrix-settings.xml").string();
  {
    FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // 70000 is above 65535, the highest port. The merchant number has 20 characters but ends in a
    // letter, the result key is 15 bytes long where the IV beside it has 16, and the result folder
    // is not an absolute path.
    std::fputs(
        "<operator><AmbrixServerHost>cards.example</AmbrixServerHost>"
        "<AmbrixServerPort>70000</AmbrixServerPort>"
        "<AmbrixMerchantId>4111010010000060000X</AmbrixMerchantId>"
        "<AmbrixRequestConstant>short</AmbrixRequestConstant>"
        "<AmbrixReplyConstant>Vn4tZ8mc</AmbrixReplyConstant>"
        "<AmbrixResultKey>87D400DA2C39BA253FF527943D6247</AmbrixResultKey>"
        "<AmbrixResultIv>51010ea83559a81da7d67bee3ce26ae4</AmbrixResultIv>"
        "<AmbrixTerminalRecord>6E80</AmbrixTerminalRecord>"
        "<AmbrixResultFolder>relative/folder</AmbrixResultFolder></operator>",
        out);
    // Closing writes the buffered text out, so Load below finds the whole file.
    std::fclose(out);
  }
  const auto settings = ambrix::ControlSettings::FromOperatorSettings(platform::OperatorSettings::Load(file));
  EXPECT_EQ(settings.cardServerHost, "cards.example");
  EXPECT_EQ(settings.cardServerPort, 0);  // no port: nothing connects
  EXPECT_EQ(settings.merchantId, "");
  EXPECT_EQ(settings.requestConstant, "");
  EXPECT_EQ(settings.replyConstant, "Vn4tZ8mc");
  EXPECT_EQ(settings.resultKey, "");
  EXPECT_EQ(settings.resultIv.size(), 16u);
  EXPECT_EQ(settings.terminalRecord, "");
  EXPECT_EQ(settings.m1KeyRoot, "");
  EXPECT_TRUE(settings.resultFolder.empty());

  // An absent port takes the default 49999, whereas the malformed one above became 0 and did not
  // fall back to it.
  const auto none = ambrix::ControlSettings::FromOperatorSettings(platform::OperatorSettings{});
  EXPECT_EQ(none.cardServerPort, 49999);
  EXPECT_EQ(none.cardServerHost, "");
}

}  // namespace
