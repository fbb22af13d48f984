// The frame, the reply check and the rest parsers as pure functions.
#include <gtest/gtest.h>

#include <functional>

#include "CityTestValues.h"
#include "SimSignature.h"
#include "city/FrontEndFrame.h"
#include "city/FrontEndReplies.h"
#include "city/FrontEndRequests.h"
#include "terminal/MyRunTimeError.h"

namespace {

// Pins down the byte layout of the messages exchanged with the front-end, with no connection or
// card involved: one request frame is built whole, and replies are checked and cut from strings
// made by hand. FixedContext supplies fixed terminal values, keys and date-time, so the expected
// frame can be written out literally. The signature tests recompute the digest with the
// simulator's Md5Hex rather than storing one. The parser tests rely on the variable data lying
// between fixed fields, so its length is whatever the total leaves over.
FrontEndContext FixedContext() {
  FrontEndContext context;
  context.posid = "POS000000017";
  context.meroid = "00000411101101000039";
  context.proxyoid = "             agent01";
  context.posData = std::string(256, 'A');
  context.dllVer = "2.0.1.7";
  context.signKey1 = "key-one";
  context.signKey2 = "key-two";
  context.dateTime = "20240229101500";
  context.cpuCard = true;
  context.posVer = "130";
  context.posType = "4";
  return context;
}

TEST(FrontEndFrame, CardQueryFrameByteForByte) {
  CommCity city;
  city.m_Yktno = "266000";
  city.m_Cityno = "1532";
  city.m_CardNo = "31040000123456789012";
  city.m_Action = "4";
  city.m_CardData = "CD";
  for (std::string* r : {&city.m_strReserved1, &city.m_strReserved2, &city.m_strReserved3, &city.m_strReserved4,
                         &city.m_strReserved5})
    r->assign(20, ' ');
  const FrontEndContext context = FixedContext();
  const std::string fields = "266000" "1532" "31040000123456789012" "01" "POS000000017" "00000411101101000039"
                             "             agent01" "4" "CD" + std::string(100, ' ');
  // The digest takes meroid, proxyoid and posid, then the date-time and key one. The card's fields
  // are not part of it, so another card number would change the frame but not the signature.
  const std::string signature =
      frontend_sim::Md5Hex("00000411101101000039             agent01POS000000017" "20240229101500" "key-one");
  // The four-digit length counts what follows it: 187 bytes of fields plus 32 of signature give
  // 0219.
  const std::string expected = "130101" "20240229101500" "0" "0219" + fields + signature;
  EXPECT_EQ(fields.size() + 32, 219u);
  EXPECT_EQ(BuildCardQuery(city, context), expected);
}

TEST(FrontEndFrame, MediumTypeOfTheCard) {
  EXPECT_EQ(CardPhType(true, 1), "01");
  EXPECT_EQ(CardPhType(false, 1), "02");
  // Kind 4 overrides the first argument: both card types then give 03.
  EXPECT_EQ(CardPhType(true, 4), "03");
  EXPECT_EQ(CardPhType(false, 4), "03");
}

TEST(FrontEndFrame, ReplyCheckCoversDateTimeResultAndKeyTwo) {
  const std::string head = "130102" "20240229101500" "0" "0044" "011001";
  const std::string values = "VALUES";
  // The digest runs over the values, the head's date-time, its result code and key two, in that
  // order. It fills the last 32 characters of the rest; what stands before it is not read as
  // signature.
  const std::string good = "OID" + frontend_sim::Md5Hex(values + "20240229101500" "011001" "key-two");
  EXPECT_TRUE(ReplySignatureMatches(head, good, values, "key-two"));
  EXPECT_FALSE(ReplySignatureMatches(head, good, values, "key-one"));
  EXPECT_FALSE(ReplySignatureMatches(head, good, "VALUEs", "key-two"));
  std::string otherResult = head;
  // The result code starts at offset 25, after 6 + 14 + 1 + 4 characters. Changing it alone must
  // break the match, or a refusal could be turned into a success.
  otherResult.replace(25, 6, "000000");
  EXPECT_FALSE(ReplySignatureMatches(otherResult, good, values, "key-two"));
  // Dropping 4 of the 35 characters leaves 31, one too few for a signature.
  EXPECT_FALSE(ReplySignatureMatches(head, good.substr(4), values, "key-two"));
  // The full head has 31 characters; at 30 the result code lacks its last digit and the check must
  // answer false.
  EXPECT_FALSE(ReplySignatureMatches(head.substr(0, 30), good, values, "key-two"));
}

TEST(FrontEndFrame, OnlyRealDatesCount) {
  // 2000 is a leap year because it divides by 400.
  for (const char* date : {"20240229", "20231231", "20000229", "19991231"}) EXPECT_TRUE(IsCalendarDate(date)) << date;
  // Several of these have the right length of eight and fail on content: no 29 February in 2023,
  // month 13, month and day zero, 31 April, year zero, and characters that are not digits.
  for (const char* date : {"20230229", "20241301", "20240000", "20240431", "00000101", "2024022", "202402290",
                           "/../../x", "2024-2-1", "", "20240229\n"})
    EXPECT_FALSE(IsCalendarDate(date)) << date;
}

TEST(FrontEndFrame, WidthChecksRefuseBeforeBuilding) {
  const std::string failed = "交易处理失败，请过会再试！！！";
  EXPECT_NO_THROW(RequireWidth("12345678", 8));
  EXPECT_NO_THROW(RequireAtMost("1234", 8));
  // RequireWidth wants the exact width, so 7 and 9 characters both fail against 8; RequireAtMost
  // refuses just the longer one.
  for (const auto& call : std::vector<std::function<void()>>{[] { RequireWidth("1234567", 8); },
                                                             [] { RequireWidth("123456789", 8); },
                                                             [] { RequireAtMost("123456789", 8); }}) {
    try {
      call();
      // ADD_FAILURE does not leave the test, so the remaining calls are still tried.
      ADD_FAILURE() << "no throw";
    } catch (const MyRunTimeError& e) {
      EXPECT_EQ(e.what(), failed);
    }
  }
}

TEST(FrontEndReplies, EveryParserTakesTheRestOfItsLayoutAndRefusesOneByteLess) {
  // The fixed fields of each layout, the five reserved fields (100) and the
  // signature (32), counted from the message tables.
  struct Row {
    const char* what;
    std::function<bool(const std::string&)> parses;
    // Shortest rest the parser accepts, with empty card data. For 1309/1317 it is 54 + 120 + 100 +
    // 32 = 306.
    std::size_t length;
  };
  const Row rows[] = {
      // The card's data (a CPU card's terminal number and PIN, Xiamen's file
      // data, Shenzhen's script, M1 blocks) comes between flags and reserved
      // fields, and may be empty.
      {"1301: flags 3", [](const std::string& r) { return ParseCardQueryReply(r).has_value(); }, 135},
      {"1305: retinfo 120", [](const std::string& r) { return ParseLoadRequestReply(r).has_value(); }, 252},
      {"1307: order id 20, signature only", [](const std::string& r) { return ParseAmountCheckReply(r).has_value(); },
       52},
      {"1309/1317: confirmations 44, sequences 20, retinfo 120",
       [](const std::string& r) { return ParseLoadReply(r).has_value(); }, 306},
      {"1313: retinfo 120", [](const std::string& r) { return ParseCardLockReply(r).has_value(); }, 252},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(row.parses(std::string(row.length, 'x')));
    EXPECT_FALSE(row.parses(std::string(row.length - 1, 'x')));
    // With an empty rest, subtracting the fixed size from the unsigned length would wrap to a huge
    // number, so this case is tried on its own.
    EXPECT_FALSE(row.parses(""));
  }
}

TEST(FrontEndReplies, LoadRequestSecondGroupSitsInsideTheReservedFields) {
  // Five fields of 20, two lines of meaning in one: R1 starts with the script flag, R2 to R4 with
  // the confirmations (12, 10, 12), and R5 holds both sequences. The dashes are filler that must
  // not leak into a neighbour.
  const std::string reserved = "SCRIPTFLAG" "----------" "CONFIRM1abcd" "--------" "CONFIRM2ab" "----------"
                               "CONFIRM3abcd" "--------" "POSSEQ0001" "PRELOCAL01";
  ASSERT_EQ(reserved.size(), 100u);
  const auto reply = ParseLoadRequestReply(std::string(120, 'R') + "DATA" + reserved + std::string(32, 's'));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->retinfo, std::string(120, 'R'));
  EXPECT_EQ(reply->data, "DATA");
  EXPECT_EQ(reply->scriptFlag, "SCRIPTFLAG");
  EXPECT_EQ(reply->confirm1, "CONFIRM1abcd");
  EXPECT_EQ(reply->confirm2, "CONFIRM2ab");
  EXPECT_EQ(reply->confirm3, "CONFIRM3abcd");
  EXPECT_EQ(reply->posSeq, "POSSEQ0001");
  EXPECT_EQ(reply->prelocalseq, "PRELOCAL01");
}

TEST(FrontEndReplies, LoadReplyFieldsAtTheirPlaces) {
  // The data has no length of its own: this rest is 314 bytes, 306 of them fixed, which leaves 8
  // for MAC2DATA.
  const std::string rest = "CONFIRM1abcd" "CONFIRM2ab" "CONFIRM3abcd" "POSSEQ0001" "PRELOCAL01" +
                           std::string(120, 'R') + "MAC2DATA" + "RESERVED1-----------" + std::string(80, ' ') +
                           std::string(32, 's');
  const auto reply = ParseLoadReply(rest);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->confirm1, "CONFIRM1abcd");
  EXPECT_EQ(reply->confirm2, "CONFIRM2ab");
  EXPECT_EQ(reply->confirm3, "CONFIRM3abcd");
  EXPECT_EQ(reply->posSeq, "POSSEQ0001");
  EXPECT_EQ(reply->prelocalseq, "PRELOCAL01");
  EXPECT_EQ(reply->retinfo, std::string(120, 'R'));
  EXPECT_EQ(reply->data, "MAC2DATA");
  EXPECT_EQ(reply->reserved1, "RESERVED1-----------");
}

TEST(FrontEndReplies, CardQueryOfTheShortestRestHasNoData) {
  const auto reply = ParseCardQueryReply("002" + std::string(100, 'r') + std::string(32, 's'));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->flags, "002");
  EXPECT_TRUE(reply->data.empty());
  EXPECT_EQ(reply->reserved1, std::string(20, 'r'));
}

}  // namespace
