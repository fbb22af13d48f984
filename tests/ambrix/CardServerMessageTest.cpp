// The message layer on its own: the field builder, the frame's refusals and
// the reply steps on replies that are cut or malformed.
#include <gtest/gtest.h>

#include <string>

#include "Ambrix/CardServerMessage.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/ControlSettings.h"
#include "Ambrix/MessageFields.h"
#include "SyntheticFirmware.h"
#include "cardserver-sim/GoldenFrames.h"
#include "platform/settings/OperatorSettings.h"
#include "support/TestAppFolder.h"

namespace {

class CardServerMessageTest : public testing::Test {
 protected:
  CardServerMessageTest() {
    Load("");
    // The frame has a field of exactly 12 characters for this global, so the tests start with a
    // value that fits.
    ambrix::g_strPosid.Set("000012345678");
  }
  ~CardServerMessageTest() override { ambrix::LoadControlSettings(platform::OperatorSettings{}); }

  // Appends to the same file, so settings of an earlier call stay in it; an empty text only loads.
  void Load(const std::string& extra) {
    if (!extra.empty()) sim::AppendOperatorSettings(folder_ / "operator.xml", extra);
    ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder_ / "operator.xml"));
  }

  testing_support::TestAppFolder folder_;
};

// A wrong width ends the building: Ok() turns false, Text() keeps what came before and later
// fields add nothing. Seven characters where 8 belong leave "1123", and the Zeros(2) after them is
// ignored. Text() alone therefore does not show a refusal.
TEST_F(CardServerMessageTest, FieldsKeepTheirWidthsOrTheMessageIsRefused) {
  const struct {
    const char* what;
    void (*build)(ambrix::MessageFields&);
    bool ok;
    const char* text;
  } cases[] = {
      {"exact widths", [](ambrix::MessageFields& f) { f.Field("1123", 4).Zeros(3).Field("", 0); }, true, "1123000"},
      {"a card number filled with blanks", [](ambrix::MessageFields& f) { f.Padded20("3104000012345678"); }, true,
       "3104000012345678    "},
      {"a card number of 20 characters", [](ambrix::MessageFields& f) { f.Padded20("31040000123456781234"); }, true,
       "31040000123456781234"},
      {"an empty card number", [](ambrix::MessageFields& f) { f.Padded20(""); }, true, "                    "},
      {"a card number of 21 characters", [](ambrix::MessageFields& f) { f.Padded20(std::string(21, '1')); }, false,
       ""},
      {"a field short by one", [](ambrix::MessageFields& f) { f.Field("1123", 4).Field("0000000", 8).Zeros(2); },
       false, "1123"},
      {"an empty value where 8 belong", [](ambrix::MessageFields& f) { f.Field("", 8).Field("AB", 2); }, false, ""},
      {"counted texts", [](ambrix::MessageFields& f) { f.Counted2("5A1122").Counted4("ABCD"); }, true,
       "065A11220004ABCD"},
      {"a text too long for its count", [](ambrix::MessageFields& f) { f.Counted2(std::string(256, 'A')); }, false,
       ""},
  };
  for (const auto& c : cases) {
    // A new builder for each row, since a refusal stays with the object.
    ambrix::MessageFields fields;
    c.build(fields);
    EXPECT_EQ(fields.Ok(), c.ok) << c.what;
    EXPECT_EQ(fields.Text(), c.text) << c.what;
  }
}

TEST_F(CardServerMessageTest, FrameIsRefusedWhenItCannotBeRightOrSigned) {
  std::string frame;
  EXPECT_EQ(ambrix::FrameRequest("220101", "BODY", 0, frame), 0);
  // These are 98 characters, so 94 without the four of BODY; the limits below use that 94.
  EXPECT_EQ(frame.size(), 4u + 12 + 4 + 6 + 32 + 4 + 32 + 4);

  ambrix::g_strPosid.Set("");  // no terminal connected yet
  EXPECT_EQ(ambrix::FrameRequest("220101", "BODY", 0, frame), ambrix::kFieldWrong);
  // The good frame of the first call is gone, so a caller cannot take it for the refused one.
  EXPECT_EQ(frame, "");
  ambrix::g_strPosid.Set("0000123456789");
  EXPECT_EQ(ambrix::FrameRequest("220101", "BODY", 0, frame), ambrix::kFieldWrong);
  // Valid again, so that the refusals below come from their own arguments.
  ambrix::g_strPosid.Set("000012345678");
  EXPECT_EQ(ambrix::FrameRequest("2201", "BODY", 0, frame), ambrix::kFieldWrong) << "a type of 4 characters";
  EXPECT_EQ(ambrix::FrameRequest("220101", std::string(10000 - 94, 'B'), 0, frame), ambrix::kFieldWrong)
      << "a frame of 10000 characters";
  // A body of 9905 characters makes 9999, the most that the four-digit length field can hold.
  EXPECT_EQ(ambrix::FrameRequest("220101", std::string(9999 - 94, 'B'), 0, frame), 0);
  EXPECT_EQ(frame.substr(0, 4), "9999");
  EXPECT_EQ(ambrix::FrameRequest("110101", "BODY", 10000, frame), ambrix::kFieldWrong);

  // The fields are right here, so the different code points to the signing.
  Load("<AmbrixRequestConstant>short</AmbrixRequestConstant>");
  EXPECT_EQ(ambrix::FrameRequest("220101", "BODY", 0, frame), ambrix::kSignatureWrong);
}

TEST_F(CardServerMessageTest, ReplyStepsOnCutAndMalformedReplies) {
  const std::string reply = cardserver_test::kCpuTradeReply.substr(4);  // as the socket hands it over
  EXPECT_TRUE(ambrix::ReplySignatureOk(reply));
  EXPECT_FALSE(ambrix::ReplySignatureOk(reply.substr(0, 53)));
  std::string altered = reply;
  altered[200] = altered[200] == '0' ? '1' : '0';
  EXPECT_FALSE(ambrix::ReplySignatureOk(altered));

  // Replaces the result code, the six characters at 84 to 89, without signing again. "011011"
  // gives 11011; a letter or a leading blank is refused, though a lenient number parser might
  // accept it.
  const auto withCode = [&](const std::string& code) { return reply.substr(0, 84) + code + reply.substr(90); };
  EXPECT_EQ(ambrix::ReplyResult(reply), 0);
  EXPECT_EQ(ambrix::ReplyResult(withCode("011011")), 11011);
  EXPECT_EQ(ambrix::ReplyResult(withCode("012045")), 12045);
  EXPECT_EQ(ambrix::ReplyResult(withCode("00000A")), ambrix::kReplyTooShortForField) << "no code the server means";
  EXPECT_EQ(ambrix::ReplyResult(withCode(" 00000")), ambrix::kReplyTooShortForField);
  EXPECT_EQ(ambrix::ReplyResult(reply.substr(0, 89)), ambrix::kReplyTooShortForField);

  // Clears the date and time, so the empty values below show that a refused reply stores nothing.
  ambrix::ResetControlGlobals(ambrix::CurrentSettings());
  EXPECT_EQ(ambrix::TakeReplyDate(reply.substr(0, 77), true), ambrix::kReplyTooShortForField);
  EXPECT_EQ(ambrix::GetWorkDate(), "");
  EXPECT_EQ(ambrix::g_strTradeTime.Get(), "");
  // 78 characters are just enough. With false only the work date is taken, with true the trade
  // time as well.
  EXPECT_EQ(ambrix::TakeReplyDate(reply.substr(0, 78), false), 0);
  EXPECT_EQ(ambrix::GetWorkDate(), "20240301");
  EXPECT_EQ(ambrix::g_strTradeTime.Get(), "");
  EXPECT_EQ(ambrix::TakeReplyDate(reply, true), 0);
  EXPECT_EQ(ambrix::g_strTradeTime.Get(), "20240301093015");

  std::string tail;
  // A tail that starts exactly at the end is empty and no error; one character further is.
  EXPECT_EQ(ambrix::ReplyTail(reply, 245, tail), 0);
  EXPECT_EQ(tail, "");
  EXPECT_EQ(ambrix::ReplyTail(reply, 246, tail), ambrix::kReplyTooShortForField);
  EXPECT_EQ(ambrix::ReplyCardDataLength(reply), "0000");
  // The field at 80 to 83 is cut here, which this function reports by an empty text and not by a
  // code.
  EXPECT_EQ(ambrix::ReplyCardDataLength(reply.substr(0, 83)), "");

  Load("<AmbrixReplyConstant></AmbrixReplyConstant>");
  EXPECT_FALSE(ambrix::ReplySignatureOk(reply)) << "nothing to check a reply with";
}

}  // namespace
