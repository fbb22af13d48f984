/*
 * Checks the rules that turn replies, versions, amounts and flags into decisions, each as a plain
 * function of its arguments. No terminal or fixture is needed, so most tests are tables of input
 * and expected outcome. Replies are hex text with two characters per byte, and the positions and
 * lengths here count characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "terminal/PosTerminalRules.h"

namespace {

TEST(PosTerminalRules, TakesTheIdentificationFieldsByPosition) {
  // Bytes 9 and 10 = 0x13, 0x04: version "130", type "4"; id in characters 29-40.
  const std::string reply = "5441525630303031" "1304" "00000000" "A1B2C3D4E5F6" "9000";
  // 16 + 4 + 8 + 12 + 4 = 44: the id starts after 28 characters and ends just before the status
  // word.
  ASSERT_EQ(reply.size(), 44u);
  const auto id = ParseIdentification(reply);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->version, "130");
  EXPECT_EQ(id->type, "4");
  EXPECT_EQ(id->posid, "A1B2C3D4E5F6");

  // A longer reply keeps the type and version at the front, the id at the end.
  const auto longer = ParseIdentification("5441525630303031" "1102" "0000000000" "00112233AABB" "9000");
  // With 46 characters the id starts after 30, not 28, so it has to be counted back from the end.
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->type, "2");
  EXPECT_EQ(longer->version, "110");
  EXPECT_EQ(longer->posid, "00112233AABB");
}

TEST(PosTerminalRules, RefusesAnIdentificationTooShortToHoldItsFields) {
  EXPECT_FALSE(ParseIdentification("9000"));
  EXPECT_FALSE(ParseIdentification("54415256303030311304000000009000"));
  // Two characters short of the 44 accepted above.
  EXPECT_FALSE(ParseIdentification(std::string(42, '0')));
}

TEST(PosTerminalRules, ChecksRepliesByTheCommandsFrame) {
  struct Case {
    const char* command;
    const char* reply;
    bool passes;
  };
  // A plain command passes when its reply ends in 9000, whatever data comes before. A BCB6 command
  // needs 9000 twice at the end, first the card's and then the terminal's, so 6A829000 fails
  // although its last word is good.
  const Case cases[] = {
      {"FF00000014", "9000", true},
      {"FF00000014", "01029000", true},
      {"FF00000014", "900", false},
      {"FF00000014", "6A82", false},
      {"FF00000014", "90009001", false},
      {"BCB6000005", "90009000", true},
      {"BCB60000050084000008", "1122334455667788" "90009000", true},
      {"BCB60000050084000008", "1122334455667788" "6A829000", false},
      {"BCB60000050084000008", "9000", false},  // one status word is the terminal's only
      {"BCB60000050084000008", "009000", false},
      {"bcb60000050084000008", "9000", true},  // the frame test is case-sensitive
      {"BC3600000100", "0A009000", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplyPasses(c.command, c.reply), c.passes) << c.command << " -> " << c.reply;
  }
}

TEST(PosTerminalRules, WritesTheStatusOfATransportFailureAsUnsignedHex) {
  // The number follows FFFF without leading zeros: 1167 is 0x48F and gives FFFF48F, while 0 still
  // gives one digit.
  EXPECT_EQ(TransportFailureReply(0xEEEE), "FFFFEEEE");
  EXPECT_EQ(TransportFailureReply(0), "FFFF0");
  EXPECT_EQ(TransportFailureReply(-1), "FFFFFFFFFFFF");
  EXPECT_EQ(TransportFailureReply(static_cast<int32_t>(0x8010000Bu)), "FFFF8010000B");
  EXPECT_EQ(TransportFailureReply(1167), "FFFF48F");
}

TEST(PosTerminalRules, JudgesTheFirmwareAgeByType) {
  struct Case {
    const char* type;
    const char* version;
    bool old;
  };
  // The rows sit on both sides of the limits, 111 for type 4 and 130 for type 1. A letter in the
  // version makes these types old: 1A0 counts as old although it sorts after 130 as text.
  const Case cases[] = {
      {"4", "110", true},  {"4", "111", false}, {"4", "130", false}, {"4", "FF1", true},
      {"1", "129", true},  {"1", "130", false}, {"3", "FF9", true},  {"1", "1A0", true},
      {"", "", true},      {"2", "001", false}, {"2", "FFF", false}, {"5", "200", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOldVersion(c.type, c.version), c.old) << "type " << c.type << " version " << c.version;
  }
}

TEST(PosTerminalRules, BuildsTheAmountCommandsFromTheCentsText) {
  // The text has eight characters and the command takes the last six, so 12345678 loses its 12. A
  // minus sign becomes FF before the last four digits: -1234567 gives FF4567.
  EXPECT_EQ(AmountCommand("BFDC000003", "00001000"), "BFDC000003001000");
  EXPECT_EQ(AmountCommand("BFDC000003", "-0000500"), "BFDC000003FF0500");
  EXPECT_EQ(AmountCommand("BFDD000003", "12345678"), "BFDD000003345678");
  EXPECT_EQ(AmountCommand("BFDD000003", "-1234567"), "BFDD000003FF4567");
  // Lengths of 4, 0 and 9 are refused rather than padded or cut.
  EXPECT_FALSE(AmountCommand("BFDC000003", "1000"));
  EXPECT_FALSE(AmountCommand("BFDC000003", ""));
  EXPECT_FALSE(AmountCommand("BFDC000003", "000001000"));
}

TEST(PosTerminalRules, GivesOneStatusCodePerTerminalState) {
  struct Case {
    PosFlags flags;
    int code;
  };
  // service, context, reader, open, in work
  const Case cases[] = {
      {{true, true, true, true, true}, 0},
      {{false, false, true, true, true}, 0},  // a terminal found outranks the service
      {{true, true, true, true, false}, 830003},
      {{true, true, true, false, true}, 830002},
      {{true, true, true, false, false}, 830002},
      {{true, true, false, false, false}, 830001},
      {{true, false, false, false, false}, 820002},
      {{false, true, false, false, false}, 820001},
      {{false, false, false, false, false}, 820001},
  };
  // A reader found decides first, then whether it is open, then whether it is in work; an unopened
  // one gives 830002 whatever the last flag says. Without a reader the service is judged before
  // the context, so both missing gives 820001.
  for (const Case& c : cases) {
    EXPECT_EQ(PosStatusCode(c.flags), c.code)
        << c.flags.serviceRunning << c.flags.resOk << c.flags.hasReader << c.flags.initSuccess << c.flags.inWork;
  }
}

}  // namespace
